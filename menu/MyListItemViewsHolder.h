// Ties one row object of the level list to the list: the row and the InfoLevel that fills it.
#pragma once

namespace kf {

class GameObject;
class InfoLevel;

class MyListItemViewsHolder {
public:
    explicit MyListItemViewsHolder(GameObject* row) : root(row) {}
    GameObject* root = nullptr;
    InfoLevel* infoLevel = nullptr;
    // Looks the row's InfoLevel up, once the row template has been made in the row object.
    void CollectViews();
};

}  // namespace kf
