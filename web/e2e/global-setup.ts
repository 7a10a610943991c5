import { build } from 'vite';
import { builtPageDir, WEB_DIR } from './paths';
import type { Profile } from './paths';

// Builds the page once per run for each profile, exactly as the program embeds it,
// into build/e2e/ so that the program's own web/dist is never touched.
export async function setup(): Promise<void> {
  const profiles: Profile[] = ['release', 'development'];
  const saved = { profile: process.env.ZORVIK_PROFILE, nodeEnv: process.env.NODE_ENV };
  // Vitest runs with NODE_ENV "test", which would give the page its libraries' development builds.
  process.env.NODE_ENV = 'production';
  try {
    for (const profile of profiles) {
      process.env.ZORVIK_PROFILE = profile;
      await build({
        root: WEB_DIR,
        mode: 'production',
        configFile: `${WEB_DIR}/vite.config.ts`,
        logLevel: 'warn',
        build: { outDir: builtPageDir(profile), emptyOutDir: true },
      });
    }
  } finally {
    if (saved.profile === undefined) delete process.env.ZORVIK_PROFILE;
    else process.env.ZORVIK_PROFILE = saved.profile;
    process.env.NODE_ENV = saved.nodeEnv;
  }
}
