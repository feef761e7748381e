#pragma once
// A device and a project as the draw meets them: public members, const ones and private ones.

namespace kvr::model {

class TDevice {
public:
    void Change(int value);
    int Count() const;

private:
    void Hidden(int value);
};

class TProject {
public:
    TDevice* Device(int index) const;
    void Rename(const char* name);
};

} // namespace kvr::model
