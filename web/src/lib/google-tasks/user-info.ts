import type { UserInfo } from '../bridge/records';
import { USER_INFO_URL } from '../settings';

/**
 * Reads the signed-in user from Google. Uses the page's own fetch, so there is no
 * time-out, no retry and no renewal. Fails with "Failed to fetch user info" when
 * Google refuses.
 */
export async function fetchUserInfo(accessToken: string, url: string = USER_INFO_URL): Promise<UserInfo> {
  const response = await fetch(url, { headers: { Authorization: `Bearer ${accessToken}` } });
  if (!response.ok) throw new Error('Failed to fetch user info');
  const body = (await response.json()) as { email: string; name: string; picture?: string | null };
  return { email: body.email, name: body.name, picture: body.picture ?? null };
}
