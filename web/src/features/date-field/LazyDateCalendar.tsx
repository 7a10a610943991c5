import { lazy, Suspense } from 'react';

import 'react-day-picker/style.css';

import type { DateCalendarProps } from './DateCalendar';

// The calendar and its date library are a quarter of the page's script, and
// most uses of a window never open it: they load on demand, as the update
// client does, and a date field's focus starts the load before the calendar
// is asked for.
const loadCalendar = () => import('./DateCalendar');
const Calendar = lazy(async () => ({ default: (await loadCalendar()).DateCalendar }));

/** Starts loading the calendar, so that it opens at once when asked for. */
export function prefetchCalendar(): void {
  void loadCalendar().catch(() => {
    // A load that failed is tried again when the calendar is opened.
  });
}

/** The month grid of a date field (`DateCalendar`), loaded on its first use. */
export function LazyDateCalendar(props: DateCalendarProps) {
  return (
    <Suspense fallback={null}>
      <Calendar {...props} />
    </Suspense>
  );
}
