// The storage panel's report and how its numbers read: sizes in GB of 2^30 bytes.
export interface StorageReport {
  path: string;
  available: boolean;
  free?: number | null;
  used: number;
  breakdown?: { instances: number; cache: number; java: number; logs: number; total: number };
}

export function gigabytes(bytes: number, digits: number): string {
  return (bytes / 1073741824).toFixed(digits);
}

export interface UsageWords {
  used: string;
  free: string;
  driveUnavailable: string;
  gb: string;
}

// "Used: 1.25 GB · Free: 40.0 GB", with a dash for an unknown free space and the drive's state
// when it cannot be reached.
export function usageLine(report: StorageReport, words: UsageWords): string {
  const used = report.breakdown?.total ?? report.used;
  const free = typeof report.free === 'number' ? `${gigabytes(report.free, 1)} ${words.gb}` : '—';
  const line = `${words.used}: ${gigabytes(used, 2)} ${words.gb} · ${words.free}: ${free}`;
  return report.available ? line : `${line} · ${words.driveUnavailable}`;
}

export interface JavaInstallation {
  path: string;
  version: string;
  major?: number;
  architecture: string;
  vendor: string;
  managed?: boolean;
}

export function javaLabel(java: JavaInstallation): string {
  return [java.vendor, java.version, java.architecture, java.path].join(' · ');
}

// A tested installation replaces a listed one of the same path and goes to the end.
export function withTested(list: readonly JavaInstallation[], tested: JavaInstallation): JavaInstallation[] {
  return [...list.filter((java) => java.path !== tested.path), tested];
}
