export interface DemoPack {
  id: string;
  name: string;
  family: string;
  variant: string;
  author: string;
  authorUrl?: string;
  roles: string[];
  palette: Record<string, string>;
}

export declare const DEMO_PACKS: DemoPack[];

export declare function fillTemplate(svg: string, values: Record<string, string | number>): string;

export declare function artSettings(svg: string): { hotspot: [number, number]; frames: number };

export declare function buildDemoCatalog(options: { cli: string; out: string; log?: (line: string) => void }): Promise<string>;
