#pragma once
// The rigid-body kit over Bullet. One kit may exist at a time; creation fails (null, with the
// reason sent to the error stream) for a wrong version, a second kit, or an allocator that
// gives no memory.

#include "Platform/PhysicsKit/PhysicsKit.h"

std::unique_ptr<PhysicsKit> CreateBulletPhysicsKit(const KitSdkDesc& desc);
