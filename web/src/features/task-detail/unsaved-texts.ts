export type SavedField = 'title' | 'notes';

// The texts of the detail panel that Google did not take, by task. The panel
// keeps such a text in its field and says that it is not saved; when the
// answer comes after the user has picked another task, or the panel has
// closed, the text waits here, so that the field shows it again (not saved)
// when the task is shown next, instead of the text being lost.
const unsaved = new Map<string, Partial<Record<SavedField, string>>>();

/** The text of the task's field that Google did not take, if any. */
export function unsavedText(taskId: string, field: SavedField): string | undefined {
  return unsaved.get(taskId)?.[field];
}

/** Notes the answer to the last save of the field: taken, or not with the text sent. */
export function noteSaveAnswer(taskId: string, field: SavedField, saved: boolean, text: string): void {
  const texts = { ...unsaved.get(taskId) };
  if (saved) delete texts[field];
  else texts[field] = text;
  if (Object.keys(texts).length === 0) unsaved.delete(taskId);
  else unsaved.set(taskId, texts);
}
