/**
 * The ring at the end of a field whose text is on its way to Google. The field
 * is read-only meanwhile, so what it shows is what is being sent.
 */
export function SendingMark() {
  return (
    <span
      aria-hidden="true"
      data-sending
      className="pointer-events-none absolute right-3 top-1/2 h-3.5 w-3.5 -translate-y-1/2 animate-spin rounded-full border-2 border-accent border-t-transparent"
    />
  );
}
