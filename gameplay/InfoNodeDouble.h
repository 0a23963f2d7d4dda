// The second tile of a double: a child of its tile. Every touch on it scores; the notes play once per tile.
#pragma once
#include "platform/Component.h"
#include "platform/Sprites.h"

namespace kf {

class BoxCollider2D;
class GameObject;
class Image;
class InfoNode;

class InfoNodeDouble : public Component {
public:
    // Designer-set.
    Image* imgNote = nullptr;
    BoxCollider2D* boxColl = nullptr;   // tag "notedouble"
    GameObject* rectNote = nullptr;
    InfoNode* noteParrent = nullptr;
    // Touched since it was laid out (a later touch scores again; the keyboard's lanes look past it).
    bool isTouched = false;

    void SetData(Sprite sprNore, int xPos, int sizeN);
    void SetTheme(Sprite sprNore);
    void PlaySound();
};

}  // namespace kf
