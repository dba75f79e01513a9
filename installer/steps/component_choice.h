#pragma once
// What a run does with a component: the "to remove" and "to install" predicates, and the
// previous component (the record's state saved by the update path) of a current one.
//
// Plain functions over the session; the installer's one thread.

#include "list/component_entry.h"

namespace kestrin {

struct SetupSession;

// Installed before (a date) and now deselected; on the update path, chosen and older than
// the new source. Never in a first installation.
bool ToRemove(const SetupSession& s, int component);
// Modify: newly chosen, or installed in this run; update path: chosen; first installation:
// chosen and its files copied.
bool ToInstall(const SetupSession& s, int component);
// Modify with no optional component chosen: everything goes, the base component included.
bool RemoveAllApplies(const SetupSession& s);

// The previous component of the same name (component 0: the base), or nullptr.
const PreviousComponent* PreviousOf(const SetupSession& s, int component);

}  // namespace kestrin
