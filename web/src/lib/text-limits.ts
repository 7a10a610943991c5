// Google refuses (400) a task or list title longer than 1,024 characters and
// notes longer than 8,192, and what was typed would be lost with the refused
// edit. Every field for a title or notes therefore takes at most that much:
// its `maxLength` holds typing and pasting to it, and `fitTo` cuts a value
// that reaches the field by another way (a drop, a script) before it is kept.
export const TITLE_MAX_LENGTH = 1024;
export const NOTES_MAX_LENGTH = 8192;

const isHighSurrogate = (code: number) => code >= 0xd800 && code <= 0xdbff;

/** The text cut to at most `max` UTF-16 units, never in the middle of a character's pair. */
export function fitTo(text: string, max: number): string {
  if (text.length <= max) return text;
  const end = isHighSurrogate(text.charCodeAt(max - 1)) ? max - 1 : max;
  return text.slice(0, end);
}
