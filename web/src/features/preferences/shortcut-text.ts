// Shortcuts are stored as modifier names in a fixed order and a key, joined
// with "+" ("Control+Option+Command+Space"); the native side reads that form.

const MODIFIER_KEYS = new Set(['Control', 'Alt', 'Meta', 'Shift']);

/** The suffix of a recording that holds modifiers only; such a text cannot be saved. */
const INCOMPLETE = '...';

export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  altKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
}

/** The shortcut text for one key press: the held modifiers, then the key's name. */
export function shortcutFromKey(press: KeyPress): string {
  const names: string[] = [];
  if (press.ctrlKey) names.push('Control');
  if (press.altKey) names.push('Option');
  if (press.metaKey) names.push('Command');
  if (press.shiftKey) names.push('Shift');
  if (MODIFIER_KEYS.has(press.key)) return `${names.join('+')}+${INCOMPLETE}`;
  const keyName = press.key === ' ' ? 'Space' : press.key.length === 1 ? press.key.toUpperCase() : press.key;
  return [...names, keyName].join('+');
}

/** Whether a recorded text names a whole shortcut. */
export function isCompleteShortcut(text: string): boolean {
  return text !== '' && !text.endsWith(INCOMPLETE);
}

// What a PC keyboard calls the stored modifier names; the global shortcuts are
// taken with Control, Alt and Super, and Shift is Shift on every keyboard.
const KEY_NAMES: ReadonlyMap<string, string> = new Map([
  ['Control', 'Ctrl'],
  ['Option', 'Alt'],
  ['Command', 'Super'],
]);

/**
 * The display form: the stored text with each modifier named by the key the
 * user presses ("Control+Option+Command+Space" shows as "Ctrl+Alt+Super+Space").
 * Only whole modifier names change, so a "+" key ("Shift++") stays as it is.
 */
export function formatShortcut(text: string): string {
  return text
    .split('+')
    .map((part) => KEY_NAMES.get(part) ?? part)
    .join('+');
}
