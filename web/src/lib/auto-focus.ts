import { options, type Ref, type VNode } from 'preact';

// The views are written against React, which focuses an element rendered with
// autoFocus when it is put into the page. Preact only writes the attribute,
// and a browser honours that at page load alone, so a rename field or an
// editor that opens later would stay unfocused. Here an element rendered with
// autoFocus is focused once, when its ref is first attached: after the commit,
// with the element in the document, as React does it. The attribute itself is
// dropped like React drops it, so the browser does not focus on its own later.

type Target = HTMLElement | null;

const focused = new WeakSet<Element>();
const wrappers = new WeakMap<object, (element: Target) => unknown>();

function focusOnce(element: Target) {
  if (!element || focused.has(element)) return;
  focused.add(element);
  element.focus();
}

function withFocus(ref: Ref<Target> | null | undefined) {
  if (!ref) return focusOnce;
  // One wrapper for each ref, so that a render does not hand Preact a new ref
  // each time (which would detach and attach the given one on every render).
  let wrapper = wrappers.get(ref);
  if (!wrapper) {
    wrapper = (element: Target) => {
      focusOnce(element);
      if (typeof ref === 'function') return ref(element);
      ref.current = element;
      return undefined;
    };
    wrappers.set(ref, wrapper);
  }
  return wrapper;
}

const previous = options.vnode;
options.vnode = (vnode: VNode<{ autoFocus?: boolean }>) => {
  previous?.(vnode);
  if (typeof vnode.type !== 'string' || !vnode.props.autoFocus) return;
  delete vnode.props.autoFocus;
  vnode.ref = withFocus(vnode.ref as Ref<Target>) as VNode['ref'];
};
