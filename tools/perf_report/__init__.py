"""The performance report's parts (tools/perf-report.py), one module a job."""
