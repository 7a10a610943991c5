import { build } from 'vite';
import { builtPageDir, WEB_DIR } from './paths';
import type { Profile } from './paths';

// Builds the page once per run for each profile, exactly as the program embeds it,
// into build/e2e/ so that the program's own web/dist is never touched.
export async function setup(): Promise<void> {
  const profiles: Profile[] = ['release', 'development'];
  const saved = process.env.ZORVIK_PROFILE;
  try {
    for (const profile of profiles) {
      process.env.ZORVIK_PROFILE = profile;
      await build({
        root: WEB_DIR,
        configFile: `${WEB_DIR}/vite.config.ts`,
        logLevel: 'warn',
        build: { outDir: builtPageDir(profile), emptyOutDir: true },
      });
    }
  } finally {
    if (saved === undefined) delete process.env.ZORVIK_PROFILE;
    else process.env.ZORVIK_PROFILE = saved;
  }
}
