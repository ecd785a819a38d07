#pragma once
// The icons the windows name (OPTS, HAMMER, SELECT, INSERT, ...), taken from
// the style's standard pixmaps so every window shows the same picture for the
// same act.
#include <QIcon>

namespace vsk::ui {

enum class IconName { Opts, Hammer, Select, Insert, Change, Delete, Close, Help, Save, Cancel };

QIcon NamedIcon(IconName name);

}  // namespace vsk::ui
