// The mode choice panel shown before each game: the song, its best score and stars, Original, Challenge (locked
// until the level has three Original stars) and back.
#pragma once

#include "platform/Component.h"

namespace kf {

class GameObject;
class Label;

class ModeGame : public Component, public Singleton<ModeGame> {
public:
    // Designer-set.
    GameObject* LockChallenge = nullptr;
    Label* txtNamesong = nullptr;
    Label* txtSingle = nullptr;
    Label* txtHightScore = nullptr;
    Label* txtBestStar = nullptr;

    void ButtonOriginal_Click();
    void ButtonChallenge_Click();
    void ButtonBack_Click();

protected:
    void OnEnable() override;

private:
    void Choose(bool original);
};

}  // namespace kf
