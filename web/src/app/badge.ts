import { getApi } from '@/lib/bridge';
import { useTaskStore } from '@/stores/task-store';

// Which task-store filter each badge choice of the preferences counts.
const BADGE_FILTERS: Record<string, string> = { today: 'today', all: 'all', overdue: 'past' };

/**
 * Hands the count of the filter that the preferences choose to the badge. The
 * count is taken from the task store as it is at this moment.
 */
export async function updateBadge(): Promise<void> {
  try {
    const api = getApi();
    const { menuBar } = await api.preferences.get();
    const filter = Object.hasOwn(BADGE_FILTERS, menuBar.badgeType) ? BADGE_FILTERS[menuBar.badgeType] : undefined;
    const count = filter ? useTaskStore.getState().getFilterCount(filter) : 0;
    await api.updateBadge(count);
  } catch (failure) {
    console.error('Failed to update badge:', failure);
  }
}
