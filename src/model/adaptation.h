#pragma once
// The adaptation of logic and audio source references: after a positional source was deleted,
// inserted, moved or swapped, every reference in the device image follows it. Every record that
// exists is visited, whatever the counts in the header or the last fitting say, and each
// structure is written back once when a reference in it changed. A dummy device is left alone.

#include "model/device.h"

#include <array>
#include <cstdint>
#include <functional>

namespace kvr::model {

// The words of the device header that hold references: the talk sources, and the logics of
// the DSP cards and of the preparation.
inline constexpr std::array<std::size_t, 2> HeaderAudioReferences = {dh::Talk1Source, dh::Talk2Source};
inline constexpr std::array<std::size_t, 4> HeaderLogicReferences = {dh::DSPCardLogics, dh::DSPCardLogics + 2,
                                                                     dh::DSPCardLogics + 4, dh::PreparationLogic};

// TDevice::AdaptLogics. a and b are bare logic-source IDs (b may be 0); mode is a TAdaptMode.
// The record accessors reach it through AdaptLogics of recordhooks.h.
void AdaptLogicReferences(TDevice& dev, int a, int b, int mode);

// TDevice::AdaptAudioSources: b = 0 clears the references to a (and moves the later sources
// of a positional list down); otherwise a and b are swapped.
void AdaptAudioSources(TDevice& dev, int a, int b);

// Moves every logic reference to the ID map gives its source's ID, keeping its condition; an
// answer of 0 clears it as a delete does (a logic function drops it from its source list).
void MapLogicReferences(TDevice& dev, const std::function<int(int)>& map);
// Replaces every audio reference of the places AdaptAudioSources visits by what rule makes of it.
void MapAudioReferences(TDevice& dev, const std::function<std::uint16_t(std::uint16_t)>& rule);

// TDevice::AdaptStereoSources: a names either channel of a pair and carries the pair's new
// arStereo setting.
void AdaptStereoSources(TDevice& dev, int a);

// Points the call points of the record accessors at the adaptation above.
void InstallAdaptation();

} // namespace kvr::model
