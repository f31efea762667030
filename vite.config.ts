import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { projectVersion } from './tools/projectVersion';

// The product's service origins. A test build sets QUORVANE_IDENTITY_ORIGIN and
// QUORVANE_SYNC_ORIGIN to the test servers on loopback; no setting changes them at run time.
const identityOrigin = process.env.QUORVANE_IDENTITY_ORIGIN || 'https://id.quorvane.app';
const syncOrigin = process.env.QUORVANE_SYNC_ORIGIN || 'https://sync.quorvane.app';

// The host embeds client/dist; the page is served from quorvane://localhost/.
export default defineConfig({
  root: 'client',
  define: {
    __QUORVANE_IDENTITY_ORIGIN__: JSON.stringify(identityOrigin),
    __QUORVANE_SYNC_ORIGIN__: JSON.stringify(syncOrigin),
    __QUORVANE_VERSION__: JSON.stringify(projectVersion()),
  },
  base: '/',
  plugins: [react()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    // The whole interface is one script by design; the host serves it from memory.
    chunkSizeWarningLimit: 4096,
  },
  server: { port: 5173, strictPort: true },
});
