/*
 * Shows the player's songs from a copy held in songs_, where a row's entry number is an index into
 * that copy. Reload replaces the copy and then tells the list its new length, and rows are bound
 * from it. Deleting takes two steps: the request remembers the song's hash, and the confirmation
 * deletes by that hash and reloads.
 */
#include "menu/MySongsPage.h"

#include <cstdio>

#include "catalogue/DataManager.h"
#include "platform/GameObject.h"
#include "platform/Log.h"
#include "platform/ScrollList.h"
#include "platform/UI.h"
#include "shell/Loader.h"
#include "shell/SfxManager.h"
#include "gameplay/MySongPlay.h"

namespace kf {
namespace {

void SetText(GameObject* row, const char* name, const std::string& text) {
    if (GameObject* o = row->Find(name))
        if (auto* l = o->GetComponent<Label>()) l->SetText(text);
}

void Click() {
    if (SfxManager::instance) SfxManager::instance->SFX_Click();
}

}  // namespace

// The copy is cleared first, so without a data manager or a song list the page shows as empty. The
// count is set last because binding a row reads songs_.
void MySongsPage::Reload() {
    songs_.clear();
    if (DataManager::instance)
        if (std::optional<MySongs> songs = MySongPlay::List(DataManager::instance)) songs_ = songs->List();
    if (empty) empty->gameObject->SetActive(songs_.empty());
    if (list) list->SetCount(static_cast<int>(songs_.size()));
}

// An unknown hash leaves the scroll position alone.
void MySongsPage::Open(const std::string& hash) {
    gameObject->SetActive(true);
    if (confirm) confirm->SetActive(false);
    Reload();
    for (size_t i = 0; i < songs_.size(); ++i)
        if (songs_[i].hash == hash && list) list->ScrollTo(static_cast<int>(i));
}

void MySongsPage::Close() {
    Click();
    gameObject->SetActive(false);
}

void MySongsPage::BindRow(GameObject* row, int entry) {
    if (entry < 0 || entry >= static_cast<int>(songs_.size())) return;
    const MySong& s = songs_[static_cast<size_t>(entry)];
    char length[32];
    // The fraction of a second is dropped: 125.7 seconds becomes 125 and shows as 2:05.
    std::snprintf(length, sizeof length, "%d:%02d", static_cast<int>(s.seconds) / 60, static_cast<int>(s.seconds) % 60);
    SetText(row, "NAMESONG", s.name);
    SetText(row, "SINGER", "My song - " + (s.band.empty() ? std::string("?") : s.band) + " - " + length);
    SetText(row, "BESTSTAR", "<sprite=" + std::to_string(s.stars) + ">");
    SetText(row, "BEST", s.best > 0 ? std::to_string(s.best) : std::string("-"));
    SetText(row, "ID", std::to_string(entry + 1));
}

void MySongsPage::Play(int entry) {
    if (entry < 0 || entry >= static_cast<int>(songs_.size()) || !DataManager::instance) return;
    if (SfxManager::instance) SfxManager::instance->SFX_ClickPlay();
    // A damaged chart is kept as the record's problem: the field shows the message and goes back to the menu.
    MySongPlay::Play(DataManager::instance, songs_[static_cast<size_t>(entry)].hash);
    if (Loader::instance) Loader::instance->LoadToPlay();
}

void MySongsPage::AskDelete(int entry) {
    if (entry < 0 || entry >= static_cast<int>(songs_.size())) return;
    Click();
    // The hash is kept instead of the entry, since a reload before the confirmation could shift
    // the entries.
    deleting_ = songs_[static_cast<size_t>(entry)].hash;
    if (confirmText) confirmText->SetText("Delete \"" + songs_[static_cast<size_t>(entry)].name + "\" and its stars?");
    if (confirm) confirm->SetActive(true);
}

void MySongsPage::ConfirmDelete() {
    Click();
    if (!deleting_.empty() && DataManager::instance)
        if (std::optional<MySongs> songs = MySongPlay::List(DataManager::instance)) {
            songs->Delete(deleting_);
            Log::Info("my songs: deleted " + deleting_);
        }
    // Forgotten only after the deletion and the log line have used it.
    deleting_.clear();
    if (confirm) confirm->SetActive(false);
    // Entries after the deleted song move up by one, so the copy and the row count are rebuilt
    // together.
    Reload();
}

void MySongsPage::CancelDelete() {
    Click();
    deleting_.clear();
    if (confirm) confirm->SetActive(false);
}

}  // namespace kf
