// Counters of the work some loops do (points a flattening made, pieces a stroke outlined, edges a
// fill walked, entries a lookup visited), which tests hold to a bound. They exist only in builds
// that build the tests, which define FAX_WORK_COUNTERS: a release build's loops count nothing and
// its objects carry no counter, and a counter or its reader used there does not compile.
#pragma once

#ifdef FAX_WORK_COUNTERS
#define WORK_COUNT(expression) (expression)
#else
#define WORK_COUNT(expression) ((void)0)
#endif
