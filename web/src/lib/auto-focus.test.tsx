import { act, render, screen } from '@testing-library/react';
import { useRef, useState } from 'react';
import { describe, expect, it } from 'vitest';

// What the views take from React's autoFocus: the field is focused when it is
// put into the page, not on every render after that, its own ref still gets
// the element, and the attribute is not written.
function Editor({ withRef }: { withRef: 'none' | 'object' | 'callback' }) {
  const [open, setOpen] = useState(false);
  const [text, setText] = useState('');
  const objectRef = useRef<HTMLInputElement>(null);
  const [fromCallback, setFromCallback] = useState<HTMLInputElement | null>(null);
  const ref = withRef === 'object' ? objectRef : withRef === 'callback' ? setFromCallback : undefined;
  return (
    <div>
      <button type="button" onClick={() => setOpen(true)}>
        open
      </button>
      <button type="button">elsewhere</button>
      {open && <input aria-label="field" autoFocus ref={ref} value={text} onChange={(e) => setText(e.target.value)} />}
      <output>{withRef === 'object' ? String(objectRef.current?.tagName) : String(fromCallback?.tagName)}</output>
      <button type="button" onClick={() => setText((t) => `${t}!`)}>
        render again
      </button>
    </div>
  );
}

describe('autoFocus', () => {
  it.each(['none', 'object', 'callback'] as const)('focuses a field put into the page later, once (ref %s)', (withRef) => {
    render(<Editor withRef={withRef} />);
    act(() => screen.getByText('open').click());
    const field = screen.getByLabelText('field');
    expect(field).toHaveFocus();
    expect(field).not.toHaveAttribute('autofocus');

    act(() => screen.getByText('elsewhere').focus());
    act(() => screen.getByText('render again').click());
    expect(field).toHaveValue('!');
    expect(field).not.toHaveFocus();
    if (withRef !== 'none') {
      act(() => screen.getByText('render again').click());
      expect(screen.getByRole('status')).toHaveTextContent('INPUT');
    }
  });
});
