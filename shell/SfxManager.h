// Every short sound of the game, note samples included, played as overlapping one-shots on one effect source.
#pragma once
#include <vector>

#include "platform/Audio.h"
#include "platform/Component.h"

namespace kf {

class SfxManager : public Component, public Singleton<SfxManager> {
public:
    static constexpr int kFirstNote = 21;
    static constexpr int kLastNote = 107;

    // Designer-set.
    AudioSource* aSource = nullptr;
    AudioClipPtr Click, ClickMenu, ClickPage, ClickPlay, ClickItem, CurUp, CurShow, NotCur, RubyUpdate, SpinReward,
        Unlock, ClapWin, NodeCoin, Fail, ScoreUp, StarLine, EndGame, CountStart, CountEnd;
    std::vector<AudioClipPtr> lstClipStarEG;   // star 0, 1, 2 of the results

    // Entry k holds note k + 21; filled once when the component starts. A missing sample is an empty entry.
    std::vector<AudioClipPtr> lstSoundNotes;
    // Effects and notes audible. Starts true with every run; never stored.
    static inline bool isOn = true;

    void PlaySoundNotes(int id);
    // The notes a song is about to play (note numbers, repeats allowed): decoded ahead; the others may be let go.
    void PrepareNotes(const std::vector<int>& ids);
    // The song is over and its results are shown: every note lets its samples go (a note still sounding plays to
    // its end first). The next game, a replay too, prepares its notes again during its count-down.
    void ReleaseNotes();
    void SFXSettingClick();
    void SFX_StarEG(int id);
    void SFX_CountScore(float time);

    void SFX_Click() { Play(Click); }
    void SFX_ClickPlay() { Play(ClickPlay); }
    void SFX_ClickMenu() { Play(ClickMenu); }
    void SFX_ClickPage() { Play(ClickPage); }
    void SFX_ClickItem() { Play(ClickItem); }
    void SFX_CurNot() { Play(NotCur); }
    void SFX_CurUp() { Play(CurUp); }
    void SFX_CurShow() { Play(CurShow); }
    void SFX_Unlock() { Play(Unlock); }
    void SFX_ClapWin() { Play(ClapWin); }
    void SFX_ScoreUp() { Play(ScoreUp); }
    void SFX_StarLine() { Play(StarLine); }
    void SFX_EndGame() { Play(EndGame); }
    void SFX_NoteCoin() { Play(NodeCoin); }
    void SFX_CountStart() { Play(CountStart); }
    void SFX_CountEnd() { Play(CountEnd); }
    void SFX_Fail() { Play(Fail); }
    void SFX_Ruby() { Play(RubyUpdate); }
    void SFX_RewardSpin() { Play(SpinReward); }

    // The number of ticks SFX_CountScore plays for a count-up of `time` seconds.
    [[nodiscard]] static int CountScoreTicks(float time);

protected:
    void Awake() override;
    void Start() override;

private:
    void Play(const AudioClipPtr& clip);
    void LoadNotes();
    Routine timeCountScore(int n);
};

}  // namespace kf
