import { useState } from 'react';
import { useTranslation } from 'react-i18next';

import { Row, Section, Select, TabTitle } from './settings-parts';
import { ShortcutRecorder } from './ShortcutRecorder';
import { isCompleteShortcut } from './shortcut-text';
import { ToggleSwitch } from './ToggleSwitch';

import { useApi } from '@/lib/bridge';

import type { Preferences, ShortcutPreferences } from '@/lib/bridge';
import type { PreferencesUpdate } from './PreferencesView';

// The language names are the same in every language, so each reader finds their own.
const LANGUAGES: readonly [string, string][] = [
  ['en', 'English'],
  ['zh-TW', '繁體中文'],
  ['zh-CN', '简体中文'],
];
const THEMES = ['system', 'light', 'dark'] as const;
const BADGE_TYPES = ['today', 'all', 'overdue'] as const;
const SHORTCUT_ROWS = ['quickAdd', 'toggleMainWindow'] as const;

type ShortcutRow = (typeof SHORTCUT_ROWS)[number];

export interface GeneralTabProps {
  preferences: Preferences;
  onUpdate: PreferencesUpdate;
}

/** The user's preferences; each control sends its whole group, changed in one field. */
export function GeneralTab({ preferences, onUpdate }: GeneralTabProps) {
  const { t } = useTranslation('preferences');
  const api = useApi();
  const { general, shortcuts, notifications, menuBar } = preferences;
  const [recordingRow, setRecordingRow] = useState<ShortcutRow | null>(null);
  const [recorded, setRecorded] = useState('');

  const save = (partial: Partial<Preferences>) => {
    onUpdate(partial).catch((failure: unknown) => console.error('Failed to save preferences:', failure));
  };

  // The system service is switched first: a preference saying "on" while the
  // program would not start at login would mislead.
  const setLaunchAtLogin = async (enabled: boolean) => {
    try {
      await api.setLaunchAtLogin(enabled);
    } catch (failure) {
      console.error('Failed to set launch at login:', failure);
      return;
    }
    save({ general: { ...general, launchAtLogin: enabled } });
  };

  const startRecording = (row: ShortcutRow) => {
    setRecordingRow(row);
    setRecorded('');
  };
  const stopRecording = () => {
    setRecordingRow(null);
    setRecorded('');
  };
  const saveShortcut = () => {
    if (recordingRow === null || !isCompleteShortcut(recorded)) return;
    const next: ShortcutPreferences = { ...shortcuts, [recordingRow]: recorded };
    save({ shortcuts: next });
    stopRecording();
  };

  const shortcutTitles: Record<ShortcutRow, [string, string]> = {
    quickAdd: [t('general.quickAddTask'), t('general.quickAddTaskDesc')],
    toggleMainWindow: [t('general.toggleMainWindow'), t('general.toggleMainWindowDesc')],
  };
  const badgeDisabled = !menuBar.enabled || !menuBar.showBadge;

  return (
    <div>
      <TabTitle>{t('general.title')}</TabTitle>
      <Section heading={t('general.appearance')}>
        <Row title={t('general.language')}>
          <Select
            label={t('general.language')}
            value={general.language}
            options={LANGUAGES}
            onChange={(language) => save({ general: { ...general, language } })}
          />
        </Row>
        <Row title={t('general.theme')}>
          <Select
            label={t('general.theme')}
            value={general.theme}
            options={THEMES.map((theme) => [theme, t(`general.themeOptions.${theme}`)] as const)}
            onChange={(theme) => save({ general: { ...general, theme } })}
          />
        </Row>
      </Section>
      <Section heading={t('general.shortcuts')}>
        {SHORTCUT_ROWS.map((row) => (
          <Row key={row} title={shortcutTitles[row][0]} description={shortcutTitles[row][1]}>
            <ShortcutRecorder
              label={shortcutTitles[row][0]}
              value={shortcuts[row]}
              recording={recordingRow === row}
              recorded={recorded}
              onStart={() => startRecording(row)}
              onRecord={setRecorded}
              onSave={saveShortcut}
              onCancel={stopRecording}
            />
          </Row>
        ))}
      </Section>
      <Section heading={t('general.notifications')}>
        <Row title={t('general.enableNotifications')} description={t('general.enableNotificationsDesc')}>
          <ToggleSwitch
            label={t('general.enableNotifications')}
            enabled={notifications.enabled}
            onChange={(enabled) => save({ notifications: { ...notifications, enabled } })}
          />
        </Row>
      </Section>
      <Section heading={t('general.menuBar')}>
        <Row title={t('general.showMenuBarIcon')} description={t('general.showMenuBarIconDesc')}>
          <ToggleSwitch
            label={t('general.showMenuBarIcon')}
            enabled={menuBar.enabled}
            onChange={(enabled) => save({ menuBar: { ...menuBar, enabled } })}
          />
        </Row>
        <Row title={t('general.showBadgeCount')} description={t('general.showBadgeCountDesc')}>
          <ToggleSwitch
            label={t('general.showBadgeCount')}
            enabled={menuBar.showBadge}
            disabled={!menuBar.enabled}
            onChange={(showBadge) => save({ menuBar: { ...menuBar, showBadge } })}
          />
        </Row>
        <Row title={t('general.badgeShows')}>
          <Select
            label={t('general.badgeShows')}
            value={menuBar.badgeType}
            disabled={badgeDisabled}
            options={BADGE_TYPES.map((type) => [type, t(`general.badgeOptions.${type}`)] as const)}
            onChange={(badgeType) => save({ menuBar: { ...menuBar, badgeType } })}
          />
        </Row>
      </Section>
      <Section heading={t('general.startup')}>
        <Row title={t('general.launchAtLogin')} description={t('general.launchAtLoginDesc')}>
          <ToggleSwitch
            label={t('general.launchAtLogin')}
            enabled={general.launchAtLogin}
            onChange={(enabled) => void setLaunchAtLogin(enabled)}
          />
        </Row>
      </Section>
    </div>
  );
}
