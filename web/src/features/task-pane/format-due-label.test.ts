import { describe, expect, it } from 'vitest';

import { formatDueLabel, isOverdue } from './format-due-label';

const translate = (key: string) => `<${key}>`;

// A moment on the local 12 March 2025 late in the evening, so that UTC is
// already on another date in zones east or west of it.
const lateOn = (day: number) => new Date(2025, 2, day, 23, 30);

describe('formatDueLabel', () => {
  it.each<[string, number, string, string]>([
    ['2025-03-12T00:00:00.000Z', 12, 'en', '<common:dates.today>'],
    ['2025-03-12T00:00:00.000Z', 13, 'en', '<common:dates.overdue>'],
    ['2025-03-13T00:00:00.000Z', 12, 'en', '<common:dates.tomorrow>'],
    ['2025-03-19T00:00:00.000Z', 12, 'en', 'Wed, Mar 19'],
    ['2025-03-19T00:00:00.000Z', 12, 'fr', 'Wed, Mar 19'],
    ['2025-03-19T00:00:00.000Z', 12, 'zh-TW', new Date(2025, 2, 19).toLocaleDateString('zh-TW', { weekday: 'short', month: 'short', day: 'numeric' })],
    ['2025-03-19T00:00:00.000Z', 12, 'zh-CN', new Date(2025, 2, 19).toLocaleDateString('zh-CN', { weekday: 'short', month: 'short', day: 'numeric' })],
  ])('%s on the local %i in %s reads %s', (due, day, language, expected) => {
    expect(formatDueLabel(due, translate, language, lateOn(day))).toBe(expected);
  });

  it('writes Chinese dates in Chinese', () => {
    expect(formatDueLabel('2025-03-19T00:00:00.000Z', translate, 'zh-CN', lateOn(12))).toMatch(/3月19日/);
  });
});

describe('isOverdue', () => {
  it.each<[string, { due?: string; status?: string }, number, boolean]>([
    ['open and due yesterday', { due: '2025-03-12T00:00:00.000Z', status: 'needsAction' }, 13, true],
    ['open and due today', { due: '2025-03-12T00:00:00.000Z', status: 'needsAction' }, 12, false],
    ['completed and due yesterday', { due: '2025-03-12T00:00:00.000Z', status: 'completed' }, 13, false],
    ['without a due date', { status: 'needsAction' }, 13, false],
  ])('%s', (_name, task, day, expected) => {
    expect(isOverdue(task, lateOn(day))).toBe(expected);
  });
});
