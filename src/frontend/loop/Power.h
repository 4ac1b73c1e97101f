// Whether the machine runs on its battery, read from the kernel's power-supply class
// (/sys/class/power_supply): on battery when no mains or USB supply is online and a battery
// reports that it discharges. A desktop without a battery is never on battery. The folder is
// a parameter so that tests can give a fake one. Reads a few small files; call it seldom.
#pragma once

#include <string>

namespace nimbrel::frontend {

bool onBattery(const std::string& supplyFolder = "/sys/class/power_supply");

} // namespace nimbrel::frontend
