// Ties one row object of the level list to the list: the row and the InfoLevel that fills it.
#pragma once
#include <cstdint>

namespace kf {

class GameObject;
class InfoLevel;

class MyListItemViewsHolder {
public:
    MyListItemViewsHolder(GameObject* row, uint64_t serial_) : root(row), serial(serial_) {}
    GameObject* root = nullptr;
    InfoLevel* infoLevel = nullptr;
    uint64_t serial = 0;   // never reused, so a row asked for later is known to be this one
    // Looks the row's InfoLevel up, once the row template has been made in the row object.
    void CollectViews();
};

}  // namespace kf
