#pragma once
// SIGINT and SIGTERM while the run page works: the handler only notes the request, and the
// installation steps look at it between files and while they wait, so the run is undone like
// "Abbruch" instead of leaving half an installation behind. Outside a run the signals keep
// their default meaning (nothing has been changed yet).
//
// Arm, Disarm: the installer's one thread. StopRequested: any thread.

namespace kestrin {

void ArmStopSignals();
void DisarmStopSignals();
bool StopRequested();

}  // namespace kestrin
