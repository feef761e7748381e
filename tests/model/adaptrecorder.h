/*
 * Swaps the three adaptation hooks for lambdas that append one text line per call to calls, such
 * as "logic 934 0 2", so a test can check which adaptations a record accessor asked for. The
 * lambdas capture this, so the recorder must outlive every call made through the hooks. The
 * destructor puts back a default AdaptationHooks and a null AdaptLogics.
 */
#pragma once
// Records the calls of the reference adaptation made by the record accessors.

#include <string>
#include <vector>

#include "model/adaptationhooks.h"
#include "model/recordhooks.h"

namespace kvr::model::test {

class AdaptRecorder {
public:
    AdaptRecorder()
    {
        model::Adaptation().AdaptAudioSources = [this](TDevice&, int id, int newId) {
            calls.push_back("audio " + std::to_string(id) + " " + std::to_string(newId));
        };
        model::Adaptation().AdaptStereoSources = [this](TDevice&, int id) { calls.push_back("stereo " + std::to_string(id)); };
        Hooks().AdaptLogics = [this](TDevice&, int a, int b, int mode) {
            calls.push_back("logic " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(mode));
        };
    }
    ~AdaptRecorder()
    {
        model::Adaptation() = AdaptationHooks{};
        Hooks().AdaptLogics = nullptr;
    }
    std::vector<std::string> calls;
};

} // namespace kvr::model::test
