#pragma once
// Texture-sheet animation: where in a grid of tilesX × tilesY frames each particle is, over its
// normalized age. Disabled by default. It runs when the system prepares its particles for
// drawing.

#include "Runtime/Particles/Modules/ParticleSystemModule.h"

#include <algorithm>
#include <cmath>

class UVModule : public ParticleSystemModule
{
public:
    UVModule() : ParticleSystemModule(false) {}

    void GetNumTiles(int& tilesX, int& tilesY) const
    {
        tilesX = m_TilesX;
        tilesY = m_TilesY;
    }
    MinMaxCurve& GetCurve() { return m_Curve; }
    void SetTiles(int tilesX, int tilesY)
    {
        m_TilesX = tilesX;
        m_TilesY = tilesY;
    }
    void SetAnimation(int animationType, int rowIndex, bool randomRow)
    {
        m_AnimationType = animationType;
        m_RowIndex = rowIndex;
        m_RandomRow = randomRow;
    }
    void SetCycles(float cycles) { m_Cycles = cycles; }
    // Each particle's place in the sequence of frames, in [0, 1), for [first, end).
    void Update(const ParticleStore& particles, float* sheetIndex, size_t first, size_t end);
    int GetAnimationType() const { return m_AnimationType; }
    int GetRowIndex() const { return m_RowIndex; }
    float GetCycles() const { return m_Cycles; }
    bool GetRandomRow() const { return m_RandomRow; }

    // "animationType" in [0, 1], tiles at least 1, "cycles" a whole number of at least 1,
    // "rowIndex" a row of the sheet, the curve's "scalar" in [0, 1] (NaN takes the low end).
    void CheckConsistency()
    {
        m_AnimationType = std::clamp(m_AnimationType, 0, 1);
        m_TilesX = std::max(m_TilesX, 1);
        m_TilesY = std::max(m_TilesY, 1);
        const float cycles = std::trunc(m_Cycles);
        m_Cycles = cycles >= 2.0f ? cycles : 1.0f;
        m_RowIndex = std::clamp(m_RowIndex, 0, m_TilesY - 1);
        m_Curve.SetScalar(ClampRange(m_Curve.GetScalar(), 0.0f, 1.0f));
    }

    DECLARE_SERIALIZED_TYPE(UVModule)

private:
    MinMaxCurve m_Curve;
    int m_TilesX = 1;
    int m_TilesY = 1;
    int m_AnimationType = 0;
    int m_RowIndex = 0;
    float m_Cycles = 1.0f;
    bool m_RandomRow = true;
};

template<class TransferFunction>
void UVModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(m_Curve, "frameOverTime");
    transfer.Transfer(m_TilesX, "tilesX");
    transfer.Transfer(m_TilesY, "tilesY");
    transfer.Transfer(m_AnimationType, "animationType");
    transfer.Transfer(m_RowIndex, "rowIndex");
    transfer.Transfer(m_Cycles, "cycles");
    transfer.Transfer(m_RandomRow, "randomRow");
    transfer.Align();
}
