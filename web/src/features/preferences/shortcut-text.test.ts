import { describe, expect, it } from 'vitest';

import { formatShortcut, isCompleteShortcut, shortcutFromKey } from './shortcut-text';

const press = (key: string, held: Partial<Record<'ctrlKey' | 'altKey' | 'metaKey' | 'shiftKey', boolean>> = {}) => ({
  key,
  ctrlKey: false,
  altKey: false,
  metaKey: false,
  shiftKey: false,
  ...held,
});

describe('shortcutFromKey', () => {
  it.each([
    [press(' ', { ctrlKey: true, altKey: true, metaKey: true }), 'Control+Option+Command+Space'],
    [press('t', { metaKey: true, ctrlKey: true }), 'Control+Command+T'],
    [press('A', { shiftKey: true }), 'Shift+A'],
    [press('!', { shiftKey: true }), 'Shift+!'],
    [press('k'), 'K'],
    [press('Enter', { altKey: true }), 'Option+Enter'],
    [press('Tab'), 'Tab'],
    [press('Shift', { shiftKey: true }), 'Shift+...'],
    [press('Alt', { ctrlKey: true, altKey: true }), 'Control+Option+...'],
    [press('Meta', { metaKey: true, shiftKey: true }), 'Command+Shift+...'],
  ])('records %o as %s', (keyPress, text) => {
    expect(shortcutFromKey(keyPress)).toBe(text);
  });

  it.each([
    ['', false],
    ['Control+...', false],
    ['K', true],
    ['Control+Option+Command+Space', true],
  ])('takes %j as complete: %s', (text, complete) => {
    expect(isCompleteShortcut(text)).toBe(complete);
  });
});

describe('formatShortcut', () => {
  it.each([
    ['Control+Option+Command+Space', 'Ctrl+Alt+Super+Space'],
    ['Control+Option+Command+T', 'Ctrl+Alt+Super+T'],
    ['Command+Shift+K', 'Super+Shift+K'],
    ['Option+Enter', 'Alt+Enter'],
    ['Control+Option+...', 'Ctrl+Alt+...'],
    ['Shift++', 'Shift++'],
    ['ContextMenu', 'ContextMenu'],
    ['K', 'K'],
  ])('shows %s as %s', (text, shown) => {
    expect(formatShortcut(text)).toBe(shown);
  });
});
