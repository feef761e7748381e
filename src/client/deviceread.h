#pragma once
// What a read of the devices gives back: whether it was made, waited its turn, or failed.
//
// A read waits its turn when another call of the same client waits for its answer, or when the
// person's command goes first (the program's periodic reads give way to it): nothing is known of
// the devices then, and the read is owed the next turn. A read fails when no server can be had
// or the server does not answer. Only a read that was made tells which devices there are; the
// outcome turns into neither a bool nor an empty list, so no caller takes a read that was not
// made for "no device" without saying so.

#include <cstdint>
#include <utility>

#include "diagnostics/kvrassert.h"

namespace kvr::client {

enum class TReadTurn : std::uint8_t {
    Made,   // the server answered: what it gave is the news of the devices
    Waited, // not made (another call, or the person's command, went first), or not answered in
            // time by a server that may answer again: it tells nothing of the devices
    Failed, // no server, or it failed otherwise: the devices cannot be seen
};

// A read's outcome with what a read that was made gave.
template <class T>
class [[nodiscard]] TDeviceRead {
public:
    static TDeviceRead Made(T Value) { return TDeviceRead(TReadTurn::Made, std::move(Value)); }
    static TDeviceRead Waited() { return TDeviceRead(TReadTurn::Waited, T{}); }
    static TDeviceRead Failed() { return TDeviceRead(TReadTurn::Failed, T{}); }
    static TDeviceRead NotMade(TReadTurn Turn) { return TDeviceRead(Turn == TReadTurn::Made ? TReadTurn::Failed : Turn, T{}); }

    TReadTurn Turn() const { return FTurn; }
    bool WasMade() const { return FTurn == TReadTurn::Made; }
    // What a read that was made gave; a read that was not made gave nothing to ask for.
    const T& Value() const
    {
        KVR_ASSERT_IN("TDeviceRead::Value", FTurn == TReadTurn::Made);
        return FValue;
    }

private:
    TDeviceRead(TReadTurn Turn, T Value) : FTurn(Turn), FValue(std::move(Value)) {}
    TReadTurn FTurn;
    T FValue;
};

// A read of a control block (a request and its answer, or an answer awaited): made, with whether
// the device's answer came in time; or not made (waited its turn, or failed), which tells nothing
// of the device: no caller may take it for a device that did not answer.
using TBlockRead = TDeviceRead<bool>;
// The answer is there to use. Only for callers to whom a read not made and a device silent are
// the same end (a transfer's step, whose failure is told by what the server did).
inline bool Answered(const TBlockRead& Read) { return Read.WasMade() && Read.Value(); }

} // namespace kvr::client
