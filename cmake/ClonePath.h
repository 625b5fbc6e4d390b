// Made part of every test file by the build (-include): the folders and
// programs of the clone and build that a test reads (the demo installation,
// the programs it starts...) reach the test through GhClonePath, whose
// table the build writes for each test program. The test files' compiles
// then hold no folder of this clone, so the compiler cache serves them to
// every other clone.
#pragma once

const char *GhClonePath(int Index);
