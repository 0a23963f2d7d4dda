// The "My songs" page: the player's own songs as rows like the catalogue's (name, band and length, best stars and
// score, play, delete with a confirmation). Every song is open; Challenge opens at three stars, on the mode choice.
#pragma once
#include <string>
#include <vector>

#include "gameplay/MySongs.h"
#include "platform/Component.h"

namespace kf {

class GameObject;
class Label;
class ScrollList;

class MySongsPage : public Component, public Singleton<MySongsPage> {
public:
    // --- designer-set ---
    ScrollList* list = nullptr;
    Label* empty = nullptr;            // shown when there is no song yet
    GameObject* confirm = nullptr;     // the delete confirmation
    Label* confirmText = nullptr;

    // Opens the page (showing the song of that hash at the top, if given).
    void Open(const std::string& hash = "");
    void Close();
    void Reload();
    // A row's buttons, by entry.
    void Play(int entry);
    void AskDelete(int entry);
    void ConfirmDelete();
    void CancelDelete();
    // What a row of that entry shows.
    void BindRow(GameObject* row, int entry);
    [[nodiscard]] const std::vector<MySong>& Songs() const { return songs_; }

protected:
    void OnEnable() override { Reload(); }

private:
    std::vector<MySong> songs_;
    std::string deleting_;
};

}  // namespace kf
