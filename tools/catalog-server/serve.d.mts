import type { Server } from 'node:http';

export declare const CATALOG_PATH: '/distribution.php';

export interface RunningCatalogServer {
  server: Server;
  /** "http://host:port" */
  origin: string;
  /** The catalog endpoint: origin + "/distribution.php". */
  catalogUrl: string;
  port: number;
  close(): Promise<void>;
}

export declare function serveCatalogFolder(
  folder: string,
  options?: { port?: number; host?: string; log?: (line: string) => void; warn?: (line: string) => void },
): Promise<RunningCatalogServer>;
