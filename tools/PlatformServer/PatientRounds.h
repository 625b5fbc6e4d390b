// The bound of a wait for something that is bound to come, shared by the
// platform server's log waits and the tests' UI-thread pump.
#pragma once

namespace kit {

// Rounds of at most 10 ms each. Only a broken test reaches it, so it is
// generous: a machine busy with a whole parallel test run can be slow by
// seconds.
constexpr int PatientRounds = 3000;

} // namespace kit
