// The programs the end-to-end tests run: the build's own, or those of the build that
// FAX_PROGRAMS_BUILD names. The test command runs the program tests a second time with it naming
// the release build, whose programs are linked as they ship; each loads its own build's libraries
// from lib/ beside its bin/ (its run path), so the test's own build never mixes in.
#pragma once

// `built` is a program of this build, at BUILD/bin/NAME; the result is FAX_PROGRAMS_BUILD/bin/NAME
// when that is set, else `built`. The text lives as long as the process.
const char* ProgramUnderTest(const char* built);

// The build the programs come from: FAX_PROGRAMS_BUILD when set, else `built` (this build's folder).
const char* BuildUnderTest(const char* built);
