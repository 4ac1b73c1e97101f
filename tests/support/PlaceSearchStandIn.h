// A small stand-in for the place search (weather/Geocoding.h) for the settings window's tests,
// while the real one is built elsewhere: it asks a fixture server in Open-Meteo's geocoding
// form (`?name=...&count=...&language=...&format=json`) and reads the reply's results. Only
// what the tests need; it is no second implementation of the search.
#pragma once

#include "weather/Geocoding.h"

namespace nimbrel::test {

weather::PlaceSearch standInSearchPlaces(std::string_view name, const weather::GeocodingSettings& settings);
/// "Name, Region, Country".
std::string standInLabel(const weather::PlaceMatch& m);

} // namespace nimbrel::test
