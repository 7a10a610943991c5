/**
 * Compares two dotted version texts part by part as numbers: 1 when `a` is newer,
 * -1 when it is older, 0 when equal. A missing part, or one that does not read
 * as a number, counts as 0, so "1.2" equals "1.2.0".
 */
export function compareVersions(a: string, b: string): number {
  const left = a.split('.');
  const right = b.split('.');
  const length = Math.max(left.length, right.length);
  for (let i = 0; i < length; i++) {
    const x = Number(left[i] ?? 0) || 0;
    const y = Number(right[i] ?? 0) || 0;
    if (x > y) return 1;
    if (x < y) return -1;
  }
  return 0;
}
