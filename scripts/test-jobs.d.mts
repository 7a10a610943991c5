export function testJobs(options?: { perJobMiB?: number; most?: number }): number;
