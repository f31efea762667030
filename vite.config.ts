import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

// The host embeds client/dist; the page is served from quorvane://localhost/.
export default defineConfig({
  root: 'client',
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
