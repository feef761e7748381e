#pragma once
// Every way of declaring a function that takes a device, and what does not take one to change.

#include "model/device.h"

#include <functional>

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
