#pragma once
// Every way of declaring a function that takes a device, and what does not take one to change.

#include "model/device.h"

#include <functional>

// A class the compiler's view of this program leaves out: what it holds is unknown.
struct Outside;

namespace kvr::console {

struct Selection {
    int Row = 0;
};

void LaterDevice(Selection& selection, model::TDevice& device, int item);
[[nodiscard]] bool Marked(model::TDevice& device);
void ByPointer(model::TDevice* device);
inline void Inline(model::TDevice& device) { device.Change(1); }
void Spaced(model::TDevice &d);
void Broken(
    model::TDevice& device,
    int value);
std::function<void()> Returns(model::TDevice& device);
void Takes(model::TDevice& device, const std::function<bool(int)>& edit);
void ReadsOnly(const model::TDevice& device);
int Unrelated(int value);
// A context of references: a const one changes the device all the same.
struct Context {
    model::TDevice& Device;
};
void ThroughContext(const Context& context);
void Unknown(Outside& outside);

class Editor {
public:
    explicit Editor(model::TDevice& device);
    void Edit(int row);
    int View() const;

private:
    void Private();
    model::TDevice& device_;
};

} // namespace kvr::console
