// Cloth over Bullet soft bodies: creation from cooked meshes, the step after the bodies (collision
// with the scene's convex shapes through the soft body's signed-distance contacts, attachments,
// the skinned constraints), tearing, sleep and the receive buffers.
#include "Platform/PhysicsKit/BulletKitInternal.h"
#include "Platform/PhysicsKit/KitValidation.h"

#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include <cmath>
#include <cstring>
#include <unordered_map>

namespace bulletkit
{
namespace
{
// Edges split in one step at most: a tear runs on over the following steps.
constexpr int kMaxTearsPerStep = 8;
// Stands in when a descriptor's sleepLinearVelocity is negative. StepCloths compares squares, so a
// vertex counts as still up to 0.15 * 0.15 = 0.0225.
constexpr float kDefaultSleepVelocity = 0.15f;  // m/s

// Both ends belong to the range, and a NaN fails both comparisons and so lies outside.
bool InUnit(float v) { return v >= 0.0f && v <= 1.0f; }

// Why a descriptor value is refused, or null.
const char* InvalidClothValue(KitClothValue which, float value)
{
    // This comes before the range tests because an infinite value would pass the ones that have a
    // lower bound only, such as thickness or pressure.
    if (!std::isfinite(value))
        return "value not finite";
    // The ranges follow from how the values are used: ApplyConfig hands the stretching stiffness
    // on without a floor, so zero is refused here, while a bending stiffness of zero is accepted
    // and means no bending links.
    switch (which)
    {
    case KitClothValue::Thickness:
        return value > 0.0f ? nullptr : "thickness must be positive";
    case KitClothValue::SelfCollisionThickness:
    case KitClothValue::Pressure:
    case KitClothValue::CollisionResponseCoefficient:
        return value >= 0.0f ? nullptr : "value must not be negative";
    case KitClothValue::Density:
        return value > 0.0f ? nullptr : "density must be positive";
    case KitClothValue::BendingStiffness:
    case KitClothValue::DampingCoefficient:
    case KitClothValue::Friction:
    case KitClothValue::AttachmentResponseCoefficient:
        return InUnit(value) ? nullptr : "value must lie in 0..1";
    case KitClothValue::StretchingStiffness:
        return value > 0.0f && value <= 1.0f ? nullptr : "stretching stiffness must lie in (0, 1]";
    case KitClothValue::TearFactor:
    case KitClothValue::AttachmentTearFactor:
        return value >= 1.0f ? nullptr : "tear factors must not be below 1";
    }
    // A number outside the enumeration ends here, so SetClothValue refuses it before it asks for
    // the value's slot.
    return "unknown value";
}

// Returns the first reason found, or null when the descriptor can be used. CreateCloth calls it
// before it builds anything, so a refused descriptor leaves the scene as it was.
const char* InvalidClothDesc(const KitClothDesc& desc, const KitClothMeshData& mesh)
{
    // Goes through the enumerators by number and relies on Density being the last one; a value
    // numbered after it would not be checked here. The const_cast is there because the slot
    // function takes a mutable descriptor, and the value is only read.
    for (int which = 0; which <= int(KitClothValue::Density); ++which)
        if (const char* why = InvalidClothValue(KitClothValue(which), *KitClothValueSlot(const_cast<KitClothDesc&>(desc), KitClothValue(which))))
            return why;
    if (desc.solverIterations < 1 || desc.solverIterations > 255)
        return "solver iterations must lie in 1..255";
    // Negative numbers are accepted for two of these: a wake counter of zero or less creates the
    // cloth asleep, and a negative sleep velocity selects the default one.
    if (!KitIsFinite(desc.externalAcceleration) || !std::isfinite(desc.wakeUpCounter) || !std::isfinite(desc.sleepLinearVelocity))
        return "value not finite";
    if (desc.collisionGroup >= 32)
        return "collision groups must be below 32";
    const KitClothReceiveBuffers& buffers = desc.meshData;
    // Bit 0 of the buffer flags selects 16-bit indices, for the triangle indices and the parent
    // indices alike.
    const bool small = (buffers.flags & 1) != 0;
    // maxVertices is checked even without a position buffer, because it also limits how many
    // vertices tearing may add. The least stride of 12 is the three floats that WriteVec3 copies.
    if (buffers.maxVertices < mesh.points.size() || (buffers.positions && buffers.positionStrideBytes < 12) ||
        (buffers.normals && buffers.normalStrideBytes < 12))
        return "the receive buffers hold fewer vertices than the mesh";
    // Room for the mesh's own indices is enough for the whole life of the cloth: a tear points
    // faces at other vertices but adds no triangles.
    if (buffers.indices && (buffers.maxIndices < mesh.triangles.size() || buffers.indexStrideBytes < (small ? 2u : 4u)))
        return "the receive buffers hold fewer indices than the mesh";
    // Only the stride is checked. A short parent buffer is filled as far as it reaches, and
    // SplitVertex refuses to add vertices beyond it.
    if (buffers.parentIndices && buffers.parentIndexStrideBytes < (small ? 2u : 4u))
        return "parent index stride too small";
    return nullptr;
}

// Copies through memcpy since a caller's stride need not keep the floats aligned. The stride
// counts bytes from the start of one element to the start of the next.
btVector3 ReadVec3(const void* base, uint32_t stride, size_t index)
{
    float v[3];
    memcpy(v, static_cast<const uint8_t*>(base) + index * stride, sizeof(v));
    return btVector3(v[0], v[1], v[2]);
}

void WriteVec3(void* base, uint32_t stride, size_t index, const btVector3& value)
{
    const float v[3] = {float(value.x()), float(value.y()), float(value.z())};
    memcpy(static_cast<uint8_t*>(base) + index * stride, v, sizeof(v));
}

// With small set, the value is cut to its low 16 bits, so the vertex count has to stay within
// 65536; SplitVertex stops adding vertices at that point.
void WriteIndex(void* base, uint32_t stride, size_t index, uint32_t value, bool small)
{
    uint8_t* at = static_cast<uint8_t*>(base) + index * stride;
    if (small)
    {
        const uint16_t v = uint16_t(value);
        memcpy(at, &v, 2);
    }
    else
        memcpy(at, &value, 4);
}

// The node must be an element of this body's node array, since the index is the distance between
// two pointers.
int NodeIndex(const btSoftBody& body, const btSoftBody::Node* node) { return int(node - &body.m_nodes[0]); }

// The smaller index goes into the high half, so both directions of an edge give one key: (7, 3)
// and (3, 7) both become 3 << 32 | 7. Neighbouring faces usually run through their shared edge in
// opposite directions.
uint64_t EdgeKey(int a, int b) { return a < b ? (uint64_t(uint32_t(a)) << 32) | uint32_t(b) : (uint64_t(uint32_t(b)) << 32) | uint32_t(a); }

// Links from the faces at the rest lengths: one per edge, and with bending one across every edge
// that two faces share, between their far corners.
void RebuildLinks(ClothRec& cloth)
{
    btSoftBody& body = *cloth.body;
    // The links are thrown away and derived again from the faces, so that after a tear they follow
    // the new corners. Pointers and indices into the old links are void from here on.
    body.m_links.resize(0);
    const bool bending = (cloth.desc.flags & kKitClothBending) && cloth.desc.bendingStiffness > 0.0f;
    std::unordered_map<uint64_t, int> edges;  // edge -> the far corner of its first face
    edges.reserve(size_t(body.m_faces.size()) * 2);
    // Sums the edge links but not the bending links, to give the mean edge length below.
    double edgeSum = 0.0;
    auto link = [&](int a, int b, btSoftBody::Material* material, bool isBending) {
        // The last argument turns off Bullet's own search for an existing link; the edge map
        // already keeps an edge from being linked twice.
        body.appendLink(a, b, material, false);
        btSoftBody::Link& made = body.m_links[body.m_links.size() - 1];
        // appendLink measures the nodes where they are now, which in a moving cloth may be
        // stretched, so the length is taken again from the rest positions.
        made.m_rl = (cloth.rest[size_t(a)] - cloth.rest[size_t(b)]).length();
        made.m_bbending = isBending ? 1 : 0;
        return made.m_rl;
    };
    for (int f = 0; f < body.m_faces.size(); ++f)
    {
        const btSoftBody::Face& face = body.m_faces[f];
        int corner[3];
        for (int k = 0; k < 3; ++k)
            corner[k] = NodeIndex(body, face.m_n[k]);
        for (int k = 0; k < 3; ++k)
        {
            // The edge runs from corner k to the next one, and far is the corner left over: for k
            // = 2 the edge is corner 2 to corner 0 and far is corner 1.
            const int a = corner[k], b = corner[(k + 1) % 3], far = corner[(k + 2) % 3];
            auto [it, added] = edges.emplace(EdgeKey(a, b), far);
            // The first face to bring an edge makes its link and leaves its far corner behind.
            // With faces (0, 1, 2) and (2, 1, 3), edge 1-2 is stored with far corner 0; the second
            // face finds it with far corner 3, and a bending link 0-3 is made. The test against
            // far skips two faces over the same three corners, which would link a vertex to
            // itself.
            if (added)
                edgeSum += link(a, b, body.m_materials[0], false);
            else if (bending && it->second >= 0 && it->second != far)
            {
                link(it->second, far, cloth.bendingMaterial, true);
                it->second = -1;  // one bending link per edge
            }
        }
    }
    cloth.meanEdgeLength = edges.empty() ? 0.0f : float(edgeSum / double(edges.size()));
    // Bullet keeps a constant per link made from the two inverse masses and the material's
    // stiffness, so it has to be worked out again after either changes.
    body.updateLinkConstants();
}

// Carries the descriptor over into the Bullet body. Pass relink when the set of links must change,
// that is when bending links come or go; for a mere change of stiffness the link constants are
// enough.
void ApplyConfig(ClothRec& cloth, bool relink)
{
    btSoftBody& body = *cloth.body;
    const KitClothDesc& desc = cloth.desc;
    body.m_materials[0]->m_kLST = desc.stretchingStiffness;
    // Zero is a legal bending stiffness, but the link constants divide by the material's
    // stiffness, hence the small floor.
    cloth.bendingMaterial->m_kLST = std::max(desc.bendingStiffness, 1e-6f);
    btSoftBody::Config& config = body.m_cfg;
    // Damping and pressure take effect only with their flag set. The descriptor keeps the number,
    // so setting the flag later brings the old value back.
    config.kDP = (desc.flags & kKitClothDamping) ? desc.dampingCoefficient : 0.0f;
    config.kDF = desc.friction;
    config.kPR = (desc.flags & kKitClothPressure) ? desc.pressure : 0.0f;
    // Full hardness for contacts with dynamic bodies, contacts with kinematic or static ones, and
    // anchors: an error is corrected wholly rather than in part.
    config.kCHR = 1.0f;
    config.kKHR = 1.0f;
    config.kAHR = 1.0f;
    config.piterations = int(desc.solverIterations);
    // SDF_RS tests the vertices against rigid shapes through the signed-distance field; VF_SS adds
    // vertex against face tests between soft bodies, which here means the cloth with itself.
    config.collisions = btSoftBody::fCollision::SDF_RS | ((desc.flags & kKitClothSelfCollision) ? btSoftBody::fCollision::VF_SS : 0);
    body.getCollisionShape()->setMargin(desc.thickness);
    if (relink)
        RebuildLinks(cloth);
    else
        body.updateLinkConstants();
}

// Splits vertex v of the stretched edge (v, other): the faces on the other's side of v take a new
// vertex. False when the faces around v all lie on one side, or the buffers are full.
bool SplitVertex(ClothRec& cloth, int v, int other)
{
    btSoftBody& body = *cloth.body;
    const KitClothReceiveBuffers& buffers = cloth.desc.meshData;
    const size_t count = size_t(body.m_nodes.size());
    const bool small = (buffers.flags & 1) != 0;
    // The new vertex will have index count. With 16-bit indices a count of 65535 still gives the
    // index 65535, which fits, while 65536 is refused. The capacity test keeps appendNode from
    // reallocating the nodes, which faces and links refer to by pointer.
    if (count >= buffers.maxVertices || (small && count > 0xFFFF) || size_t(body.m_nodes.capacity()) <= count ||
        (buffers.parentIndices && count >= buffers.maxParentIndices))
        return false;
    const btVector3 origin = body.m_nodes[v].m_x;
    const btVector3 along = body.m_nodes[other].m_x - origin;
    std::vector<int> toward;
    int away = 0;
    bool edge = false;  // an earlier split this step may have parted the two
    for (int f = 0; f < body.m_faces.size(); ++f)
    {
        const btSoftBody::Face& face = body.m_faces[f];
        auto uses = [&face](const btSoftBody::Node* node) { return face.m_n[0] == node || face.m_n[1] == node || face.m_n[2] == node; };
        if (!uses(&body.m_nodes[v]))
            continue;
        // Set when some face still has both v and other as corners, so that the two are joined by
        // an edge at present.
        edge = edge || uses(&body.m_nodes[other]);
        // A face goes to the side its centre lies on, seen from v along the edge. With v at the
        // origin and other at (1, 0, 0), a centre at x = 0.3 goes toward other; one at x = -0.3 or
        // exactly 0 stays with v.
        const btVector3 centre = (face.m_n[0]->m_x + face.m_n[1]->m_x + face.m_n[2]->m_x) / 3.0f;
        if ((centre - origin).dot(along) > 0.0f)
            toward.push_back(f);
        else
            ++away;
    }
    // Both sides need a face: otherwise either nothing would move to the new vertex or v would be
    // left without faces. Nothing has been changed up to this point, so the caller can go on to
    // try the other end.
    if (!edge || toward.empty() || away == 0)
        return false;
    const btSoftBody::Node source = body.m_nodes[v];
    // The free inverse mass is used instead of the node's current one, which is zero while v is
    // pinned. Attachments name v by index, so the new vertex starts unattached and moves freely.
    const float freeInverse = cloth.freeInverseMass[size_t(v)];
    // appendNode takes a mass, where zero means immovable; the inverse is then written back
    // exactly below.
    body.appendNode(source.m_x, freeInverse > 0.0f ? 1.0f / freeInverse : 0.0f);
    btSoftBody::Node& made = body.m_nodes[int(count)];
    made.m_q = source.m_q;
    made.m_v = source.m_v;
    made.m_n = source.m_n;
    made.m_im = freeInverse;
    // rest, parents and freeInverseMass run parallel to the body's nodes and must grow together
    // with them, since they are indexed by node number elsewhere.
    cloth.rest.push_back(cloth.rest[size_t(v)]);
    // The parent is the vertex that was split, which may itself come from an earlier split. If 3
    // splits into 100 and 100 into 101, the parent of 101 is 100, and a reader follows the chain
    // back to 3.
    cloth.parents.push_back(uint32_t(v));
    cloth.freeInverseMass.push_back(freeInverse);
    // Only faces are redirected here. The links still join the old vertices until the caller runs
    // RebuildLinks.
    for (int f : toward)
    {
        btSoftBody::Face& face = body.m_faces[f];
        for (int k = 0; k < 3; ++k)
            if (face.m_n[k] == &body.m_nodes[v])
                face.m_n[k] = &made;
    }
    return true;
}

// Edges past the tear factor split, the most stretched first, a few a step; an edge none of whose
// corners can split is passed over.
bool TearCloth(ClothRec& cloth)
{
    btSoftBody& body = *cloth.body;
    // Squared so that no root is needed. With a tear factor of 1.5 the limit is 2.25: an edge of
    // rest length 0.1 stretched to 0.16 has the ratio 0.0256 / 0.01 = 2.56 and is a candidate.
    const float limit = cloth.desc.tearFactor * cloth.desc.tearFactor;
    struct Candidate
    {
        float ratio;
        int a, b;
    };
    std::vector<Candidate> candidates;
    for (int l = 0; l < body.m_links.size(); ++l)
    {
        const btSoftBody::Link& link = body.m_links[l];
        // Bending links join far corners and do not lie on a face edge, so they cannot tear. A
        // rest length of zero would be divided by below.
        if (link.m_bbending || link.m_rl <= 0.0f)
            continue;
        const float ratio = float((link.m_n[0]->m_x - link.m_n[1]->m_x).length2() / (link.m_rl * link.m_rl));
        // Candidates hold node indices instead of links, because the links are rebuilt while the
        // candidates are being worked through.
        if (ratio > limit)
            candidates.push_back({ratio, NodeIndex(body, link.m_n[0]), NodeIndex(body, link.m_n[1])});
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& x, const Candidate& y) { return x.ratio > y.ratio; });
    int tears = 0;
    for (const Candidate& c : candidates)
    {
        if (tears == kMaxTearsPerStep)
            break;
        // The second end is tried only when the first cannot split, so a candidate costs one tear
        // at most. Edges parted by an earlier candidate are recognised inside SplitVertex and
        // refused.
        if (SplitVertex(cloth, c.a, c.b) || SplitVertex(cloth, c.b, c.a))
        {
            ++tears;
            RebuildLinks(cloth);
        }
    }
    // Tells the step that faces have changed and the normals must be computed again.
    return tears > 0;
}

// The two kinds of attachment are held in different ways: a pinned vertex has inverse mass zero
// and is placed by the step, a two-way one is a Bullet anchor that also pulls on the body.
bool IsPinned(const ClothRec::Attachment& attachment) { return !attachment.twoWay; }
} // namespace

// Looks up the handle for the public calls and reports a bad one under the operation's name.
// Callers just test for null and return their neutral value, without reporting again.
ClothRec* BulletKit::Cloth(KitCloth cloth, const char* operation) const
{
    ClothRec* rec = m_Cloths.Get(cloth);
    if (!rec)
        Report(kKitErrorInvalidParameter, (std::string(operation) + ": invalid cloth").c_str());
    return rec;
}

// ---- Meshes ----

KitClothMesh BulletKit::CreateClothMesh(KitStream& cooked)
{
    auto rec = std::make_unique<ClothMeshRec>();
    // On failure the half-filled record is dropped with the unique_ptr, and the caller gets a null
    // handle.
    if (!KitReadCookedClothMesh(cooked, rec->data))
    {
        Report(kKitErrorInvalidParameter, "createClothMesh: the stream holds no cooked cloth mesh");
        return {};
    }
    return m_ClothMeshes.Add<KitClothMesh>(std::move(rec));
}

void BulletKit::ReleaseClothMesh(KitClothMesh mesh)
{
    ClothMeshRec* rec = m_ClothMeshes.Get(mesh);
    if (!rec)
    {
        Report(kKitErrorInvalidParameter, "releaseClothMesh: invalid cloth mesh");
        return;
    }
    // CreateCloth raises the count and ReleaseClothInternal lowers it. While it is above zero,
    // some cloth's descriptor still names this mesh, and GetClothMesh may hand the handle out.
    if (rec->references != 0)
    {
        Report(kKitErrorInvalidOperation, "releaseClothMesh: the mesh is still used by a cloth");
        return;
    }
    m_ClothMeshes.Remove(mesh);
}

uint32_t BulletKit::GetReferenceCount(KitClothMesh mesh) const
{
    // An invalid handle gives 0 without a report, so 0 alone does not prove that the mesh exists.
    const ClothMeshRec* rec = m_ClothMeshes.Get(mesh);
    return rec ? rec->references : 0;
}

// ---- Cloths ----

KitCloth BulletKit::CreateCloth(KitScene sceneHandle, const KitClothDesc& desc)
{
    SceneRec* scene = Scene(sceneHandle, "createCloth");
    if (!scene)
        return {};
    ClothMeshRec* mesh = m_ClothMeshes.Get(desc.clothMesh);
    if (!mesh)
    {
        Report(kKitErrorInvalidParameter, "createCloth: invalid cloth mesh");
        return {};
    }
    if (const char* why = InvalidClothDesc(desc, mesh->data))
    {
        Report(kKitErrorInvalidParameter, (std::string("createCloth: ") + why).c_str());
        return {};
    }
    // The soft body world data is made with the scene's first cloth and shared by the later ones.
    // StepCloths uses it without a test, relying on it being there once the scene has a cloth.
    if (!scene->softInfo)
    {
        scene->softInfo = std::make_unique<btSoftBodyWorldInfo>();
        scene->softInfo->m_broadphase = scene->broadphase.get();
        scene->softInfo->m_dispatcher = scene->dispatcher.get();
        scene->softInfo->m_sparsesdf.Initialize();
    }
    scene->softInfo->m_gravity = ToBt(scene->desc.gravity);

    auto rec = std::make_unique<ClothRec>();
    rec->scene = sceneHandle;
    // The descriptor is copied along with its pointers, so the caller's receive buffers must stay
    // in place as long as the cloth is stepped.
    rec->desc = desc;
    rec->tearableMesh = (mesh->data.flags & kKitClothMeshTearable) != 0;
    rec->body = std::make_unique<btSoftBody>(scene->softInfo.get(), 0, nullptr, nullptr);
    btSoftBody& body = *rec->body;
    // Room for every vertex the buffers take, so that tearing never moves the nodes.
    body.m_nodes.reserve(int(std::min<uint32_t>(desc.meshData.maxVertices, 0x10000u)));
    const btTransform pose = ToBt(desc.globalPose);
    for (const KitVec3& point : mesh->data.points)
    {
        // The pose is applied once, here. Rest positions and nodes are in world space from now on,
        // and the pose is not needed again.
        const btVector3 at = pose * ToBt(point);
        // The mass of 1 is a placeholder that setTotalMass replaces below.
        body.appendNode(at, 1.0f);
        rec->rest.push_back(at);
        // A vertex of the mesh is its own parent: the size before the push equals the index of the
        // vertex being added.
        rec->parents.push_back(uint32_t(rec->parents.size()));
    }
    for (size_t t = 0; t + 2 < mesh->data.triangles.size(); t += 3)
        body.appendFace(int(mesh->data.triangles[t]), int(mesh->data.triangles[t + 1]), int(mesh->data.triangles[t + 2]));
    // A material separate from the body's first one, so that bending links can have a stiffness of
    // their own. It must exist before ApplyConfig runs.
    rec->bendingMaterial = body.appendMaterial();
    double area = 0.0;
    for (int f = 0; f < body.m_faces.size(); ++f)
    {
        const btSoftBody::Face& face = body.m_faces[f];
        // Half the length of the cross product of two edges is the triangle's area.
        area += 0.5 * double((face.m_n[1]->m_x - face.m_n[0]->m_x).cross(face.m_n[2]->m_x - face.m_n[0]->m_x).length());
    }
    // Density is mass per area: two triangles of area 1 at density 0.25 weigh 0.5 together. The
    // flag shares the mass among the vertices by the area of their faces, and the floor keeps a
    // mesh without area from getting a total of zero.
    body.setTotalMass(btScalar(std::max(area, 1e-6) * desc.density), true);
    // Taken while nothing is attached yet. Pinning overwrites a node's inverse mass with zero, and
    // these are the values that detaching and tearing go back to.
    for (int n = 0; n < body.m_nodes.size(); ++n)
        rec->freeInverseMass.push_back(float(body.m_nodes[n].m_im));
    body.setCollisionFlags(0);
    body.setUserPointer(rec.get());
    // Links are built from the faces and rest positions, so this has to follow the loops that add
    // them.
    ApplyConfig(*rec, true);
    body.updateNormals();
    body.updateBounds();
    rec->wakeCounter = desc.wakeUpCounter;
    rec->sleeping = desc.wakeUpCounter <= 0.0f;
    // The mesh is counted as used only after the last step that can refuse the cloth.
    ++mesh->references;
    // The record moves into the table here and rec is empty afterwards, hence the lookup by handle
    // to store the cloth's own handle in it.
    const KitCloth handle = m_Cloths.Add<KitCloth>(std::move(rec));
    m_Cloths.Get(handle)->handle = handle;
    scene->cloths.push_back(handle);
    return handle;
}

// The common end of a cloth. The reference to it is dead once the handle is removed, which is why
// that comes last, and the scene's cloth list shrinks, so a caller must not be iterating over that
// list.
void BulletKit::ReleaseClothInternal(SceneRec& scene, ClothRec& cloth)
{
    if (ClothMeshRec* mesh = m_ClothMeshes.Get(cloth.desc.clothMesh); mesh && mesh->references > 0)
        --mesh->references;
    scene.cloths.erase(std::remove(scene.cloths.begin(), scene.cloths.end(), cloth.handle), scene.cloths.end());
    m_Cloths.Remove(cloth.handle);
}

void BulletKit::ReleaseCloth(KitScene sceneHandle, KitCloth handle)
{
    SceneRec* scene = Scene(sceneHandle, "releaseCloth");
    ClothRec* cloth = scene ? Cloth(handle, "releaseCloth") : nullptr;
    if (!cloth)
        return;
    // The internal release edits the list of the scene it is given; with the wrong scene, the
    // owning scene would keep a handle to a cloth that is gone.
    if (!(cloth->scene == sceneHandle))
    {
        Report(kKitErrorInvalidOperation, "releaseCloth: the cloth belongs to another scene");
        return;
    }
    ReleaseClothInternal(*scene, *cloth);
}

uint32_t BulletKit::GetClothCount(KitScene sceneHandle) const
{
    const SceneRec* scene = Scene(sceneHandle, "getNbCloths");
    return scene ? uint32_t(scene->cloths.size()) : 0;
}

KitCloth BulletKit::GetCloth(KitScene sceneHandle, uint32_t index) const
{
    const SceneRec* scene = Scene(sceneHandle, "getCloths");
    // An index past the end gives a null handle without a report. Cloths stand in order of
    // creation, and releasing one moves the later ones down by one.
    return scene && index < scene->cloths.size() ? scene->cloths[index] : KitCloth{};
}

KitClothMesh BulletKit::GetClothMesh(KitCloth handle) const
{
    const ClothRec* cloth = Cloth(handle, "getClothMesh");
    return cloth ? cloth->desc.clothMesh : KitClothMesh{};
}

void* BulletKit::GetUserData(KitCloth handle) const
{
    const ClothRec* cloth = Cloth(handle, "userData");
    return cloth ? cloth->desc.userData : nullptr;
}

void BulletKit::SetFlags(KitCloth handle, uint32_t flags)
{
    ClothRec* cloth = Cloth(handle, "setFlags");
    if (!cloth)
        return;
    const uint32_t relinkBits = kKitClothBending;
    // The exclusive or leaves the bits that differ. Links are rebuilt only if bending is switched
    // on or off; the other flags do not change which links exist.
    const bool relink = ((cloth->desc.flags ^ flags) & relinkBits) != 0;
    // Vertex against face tests search Bullet's tree of faces, so it is built when self collision
    // goes from off to on.
    if ((flags & kKitClothSelfCollision) && !(cloth->desc.flags & kKitClothSelfCollision))
        cloth->body->initializeFaceTree();
    cloth->desc.flags = flags;
    // Must follow the assignment above, since it reads the flags from the descriptor. Flags such
    // as gravity or collision need no transfer: StepCloths reads them afresh in each step.
    ApplyConfig(*cloth, relink);
}

uint32_t BulletKit::GetFlags(KitCloth handle) const
{
    const ClothRec* cloth = Cloth(handle, "getFlags");
    return cloth ? cloth->desc.flags : 0;
}

void BulletKit::SetClothValue(KitCloth handle, KitClothValue which, float value)
{
    ClothRec* cloth = Cloth(handle, "setClothValue");
    if (!cloth)
        return;
    // Density went into the vertex masses once, at creation, so a later change is refused rather
    // than stored without effect.
    if (which == KitClothValue::Density)
    {
        Report(kKitErrorInvalidOperation, "setDensity: the density of a cloth cannot change");
        return;
    }
    if (const char* why = InvalidClothValue(which, value))
    {
        Report(kKitErrorInvalidParameter, (std::string("setClothValue: ") + why).c_str());
        return;
    }
    // Read before the slot is overwritten. Going from 0 to 0.5 creates the bending links and needs
    // a rebuild, while 0.5 to 0.8 keeps them and needs only new link constants.
    const bool bendingWasOn = cloth->desc.bendingStiffness > 0.0f;
    *KitClothValueSlot(cloth->desc, which) = value;
    ApplyConfig(*cloth, which == KitClothValue::BendingStiffness && bendingWasOn != (value > 0.0f));
}

float BulletKit::GetClothValue(KitCloth handle, KitClothValue which) const
{
    ClothRec* cloth = Cloth(handle, "getClothValue");
    if (!cloth)
        return 0.0f;
    // An unknown value has no slot and reads as 0, the same as a bad handle.
    const float* slot = KitClothValueSlot(cloth->desc, which);
    return slot ? *slot : 0.0f;
}

void BulletKit::SetGroup(KitCloth handle, uint16_t group)
{
    ClothRec* cloth = Cloth(handle, "setGroup");
    if (!cloth)
        return;
    if (group >= 32)
    {
        Report(kKitErrorInvalidParameter, "setGroup: groups must be below 32");
        return;
    }
    // Nothing else to update: StepCloths compares the group with that of a shape each time it
    // looks for contacts.
    cloth->desc.collisionGroup = group;
}

void BulletKit::SetExternalAcceleration(KitCloth handle, const KitVec3& acceleration)
{
    ClothRec* cloth = Cloth(handle, "setExternalAcceleration");
    if (!cloth)
        return;
    if (!KitIsFinite(acceleration))
    {
        Report(kKitErrorInvalidParameter, "setExternalAcceleration: value not finite");
        return;
    }
    cloth->desc.externalAcceleration = acceleration;
}

KitVec3 BulletKit::GetExternalAcceleration(KitCloth handle) const
{
    const ClothRec* cloth = Cloth(handle, "getExternalAcceleration");
    return cloth ? cloth->desc.externalAcceleration : KitVec3{};
}

bool BulletKit::IsSleeping(KitCloth handle) const
{
    const ClothRec* cloth = Cloth(handle, "isSleeping");
    return cloth && cloth->sleeping;
}

void BulletKit::WakeUp(KitCloth handle, float wakeCounter)
{
    ClothRec* cloth = Cloth(handle, "wakeUp");
    if (!cloth)
        return;
    cloth->sleeping = false;
    // A negative or non-finite counter becomes 0. The cloth is then awake for the next step but
    // may fall asleep at its end if it is still.
    cloth->wakeCounter = std::isfinite(wakeCounter) ? std::max(wakeCounter, 0.0f) : 0.0f;
}

void BulletKit::PutToSleep(KitCloth handle)
{
    ClothRec* cloth = Cloth(handle, "putToSleep");
    if (!cloth)
        return;
    cloth->sleeping = true;
    cloth->wakeCounter = 0.0f;
    // Speeds are cleared so that a cloth woken later starts from rest instead of resuming an old
    // motion.
    for (int n = 0; n < cloth->body->m_nodes.size(); ++n)
        cloth->body->m_nodes[n].m_v.setZero();
}

void BulletKit::AddDirectedForceAtPos(KitCloth handle, const KitVec3& position, const KitVec3& force, float radius, int mode)
{
    ClothRec* cloth = Cloth(handle, "addDirectedForceAtPos");
    if (!cloth)
        return;
    // The mode test takes the modes as one run of numbers from kKitForce to kKitAcceleration.
    if (!KitIsFinite(position) || !KitIsFinite(force) || !std::isfinite(radius) || radius < 0.0f || mode < kKitForce || mode > kKitAcceleration)
    {
        Report(kKitErrorInvalidParameter, "addDirectedForceAtPos: invalid position, force, radius or mode");
        return;
    }
    const btVector3 centre = ToBt(position);
    const btVector3 push = ToBt(force);
    btSoftBody& body = *cloth->body;
    for (int n = 0; n < body.m_nodes.size(); ++n)
    {
        btSoftBody::Node& node = body.m_nodes[n];
        // Pinned vertices follow their body, and the acceleration case below would divide by their
        // zero inverse mass.
        if (node.m_im <= 0.0f)
            continue;
        const float distance = float((node.m_x - centre).length());
        if (distance > radius)
            continue;
        // The push fades linearly to nothing at the radius: with radius 2, a vertex at distance
        // 0.5 gets 0.75 of it. Radius 0 reaches only vertices exactly at the centre, which get the
        // full push without dividing zero by zero.
        const float weight = radius > 0.0f ? 1.0f - distance / radius : 1.0f;
        // Forces gather in m_f and become velocity in the next prediction, whereas impulses and
        // velocity changes act on m_v at once. Dividing by the inverse mass turns an acceleration
        // into a force; multiplying by it turns an impulse into a velocity.
        switch (mode)
        {
        case kKitForce: node.m_f += push * weight; break;
        case kKitAcceleration: node.m_f += push * (weight / node.m_im); break;
        case kKitImpulse:
        case kKitSmoothImpulse: node.m_v += push * (weight * node.m_im); break;
        default: node.m_v += push * weight; break;  // velocity changes
        }
    }
}

void BulletKit::AttachToShape(KitCloth handle, KitShape shapeHandle, uint32_t flags)
{
    ClothRec* cloth = Cloth(handle, "attachToShape");
    // The shape is looked up only for a valid cloth, so one bad call gives one report.
    ShapeRec* shape = cloth ? Shape(shapeHandle, "attachToShape") : nullptr;
    if (!shape)
        return;
    ActorRec* actor = m_Actors.Get(shape->actor);
    // The distance query below takes a convex shape, and the static_cast relies on this test.
    if (!actor || !(actor->scene == cloth->scene) || !shape->bt || !shape->bt->isConvex() || shape->desc.type == KitShapeType::Wheel)
    {
        Report(kKitErrorInvalidOperation, "attachToShape: the shape is not a solid convex shape of the cloth's scene");
        return;
    }
    // Two poses are needed: distances are measured to the shape where it stands, while attachment
    // points are stored relative to the body, whose transform the step applies.
    const btTransform shapePose = ShapeWorldTransform(*actor, *shape);
    const btTransform bodyPose = actor->body->getWorldTransform();
    const btConvexShape* convex = static_cast<const btConvexShape*>(shape->bt.get());
    btSoftBody& body = *cloth->body;
    bool changed = false;
    for (int n = 0; n < body.m_nodes.size(); ++n)
    {
        btGjkEpaSolver2::sResults result;
        // The distance is negative for a vertex inside the shape, so vertices within the shape are
        // attached as well as those up to one thickness outside.
        const btScalar distance = btGjkEpaSolver2::SignedDistance(body.m_nodes[n].m_x, 0.0f, convex, shapePose, result);
        if (distance > cloth->desc.thickness)
            continue;
        ClothRec::Attachment attachment;
        attachment.shape = shapeHandle;
        attachment.actor = shape->actor;
        attachment.node = n;
        attachment.local = bodyPose.invXform(body.m_nodes[n].m_x);
        // A two-way request on a body that does not move falls back to pinning.
        attachment.twoWay = (flags & kKitClothAttachmentTwoWay) != 0 && actor->IsMovingBody();
        attachment.tearable = (flags & kKitClothAttachmentTearable) != 0;
        cloth->attachments.push_back(attachment);
        changed = true;
    }
    // No vertex near enough is not an error: the cloth stays as it was and nothing is reported.
    if (!changed)
        return;
    // Pinned vertices follow their body and weigh nothing to the solver; two-way ones are anchors.
    body.m_anchors.clear();
    // Anchors are rebuilt from the whole attachment list, older attachments included, since the
    // list was just cleared; adding only the new ones would lose the rest.
    for (const ClothRec::Attachment& attachment : cloth->attachments)
    {
        if (IsPinned(attachment))
            body.m_nodes[attachment.node].m_im = 0.0f;
        else if (ActorRec* owner = m_Actors.Get(attachment.actor))
            body.appendAnchor(attachment.node, owner->body.get(), attachment.local, false, 1.0f);
    }
    // Pinning changed inverse masses, which the link constants contain.
    body.updateLinkConstants();
}

void BulletKit::DetachFromShape(KitCloth handle, KitShape shape)
{
    ClothRec* cloth = Cloth(handle, "detachFromShape");
    SceneRec* scene = cloth ? m_Scenes.Get(cloth->scene) : nullptr;
    // The null actor matches nothing, so only the shape decides which attachments go.
    if (scene)
        DetachClothsFrom(*scene, KitActor{}, shape);
}

// Drops the attachments that match the actor or the shape, in all cloths of the scene. A null
// handle matches nothing, so a caller passes the one it means and leaves the other null.
void BulletKit::DetachClothsFrom(SceneRec& scene, KitActor actor, KitShape shape)
{
    for (KitCloth handle : scene.cloths)
    {
        ClothRec* cloth = m_Cloths.Get(handle);
        if (!cloth)
            continue;
        auto goes = [&](const ClothRec::Attachment& a) { return (!actor.IsNull() && a.actor == actor) || (!shape.IsNull() && a.shape == shape); };
        if (std::none_of(cloth->attachments.begin(), cloth->attachments.end(), goes))
            continue;
        btSoftBody& body = *cloth->body;
        // Weights are given back first and the remaining attachments pin again below. In this
        // order a vertex held by two shapes stays pinned when only one of them goes.
        for (const ClothRec::Attachment& a : cloth->attachments)
            if (goes(a))
                body.m_nodes[a.node].m_im = cloth->freeInverseMass[size_t(a.node)];
        cloth->attachments.erase(std::remove_if(cloth->attachments.begin(), cloth->attachments.end(), goes), cloth->attachments.end());
        body.m_anchors.clear();
        // Bullet marks anchored nodes with m_battach; the marks are cleared with the anchors, and
        // appendAnchor sets them again for those that remain.
        for (int n = 0; n < body.m_nodes.size(); ++n)
            body.m_nodes[n].m_battach = 0;
        for (const ClothRec::Attachment& a : cloth->attachments)
        {
            if (IsPinned(a))
                body.m_nodes[a.node].m_im = 0.0f;
            else if (ActorRec* owner = m_Actors.Get(a.actor))
                body.appendAnchor(a.node, owner->body.get(), a.local, false, 1.0f);
        }
        body.updateLinkConstants();
    }
}

uint32_t BulletKit::GetNumberOfParticles(KitCloth handle) const
{
    const ClothRec* cloth = Cloth(handle, "getNumberOfParticles");
    return cloth ? uint32_t(cloth->body->m_nodes.size()) : 0;
}

void BulletKit::SetPositions(KitCloth handle, const void* positions, uint32_t strideBytes)
{
    ClothRec* cloth = Cloth(handle, "setPositions");
    // Missing data or a stride under three floats is ignored without a report. The caller must
    // supply one position per current particle, including those that tearing has added.
    if (!cloth || !positions || strideBytes < 12)
        return;
    btSoftBody& body = *cloth->body;
    for (int n = 0; n < body.m_nodes.size(); ++n)
    {
        btSoftBody::Node& node = body.m_nodes[n];
        // Old and new position are set together, so the jump is not taken for motion in this step.
        node.m_x = node.m_q = ReadVec3(positions, strideBytes, size_t(n));
        node.m_v.setZero();
    }
    body.updateBounds();
}

void BulletKit::SetConstrainPositions(KitCloth handle, const void* positions, uint32_t strideBytes)
{
    ClothRec* cloth = Cloth(handle, "setConstrainPositions");
    if (!cloth || !positions || strideBytes < 12)
        return;
    // Sized to the vertices of this moment. Vertices that a later tear adds have no target and
    // move freely until targets are set again.
    cloth->constrainPositions.resize(size_t(cloth->body->m_nodes.size()));
    for (size_t n = 0; n < cloth->constrainPositions.size(); ++n)
        cloth->constrainPositions[n] = ReadVec3(positions, strideBytes, n);
}

void BulletKit::SetConstrainNormals(KitCloth handle, const void* normals, uint32_t strideBytes)
{
    ClothRec* cloth = Cloth(handle, "setConstrainNormals");
    if (!cloth || !normals || strideBytes < 12)
        return;
    cloth->constrainNormals.resize(size_t(cloth->body->m_nodes.size()));
    for (size_t n = 0; n < cloth->constrainNormals.size(); ++n)
        cloth->constrainNormals[n] = ReadVec3(normals, strideBytes, n);
}

void BulletKit::SetConstrainCoefficients(KitCloth handle, const KitClothConstrainCoefficients* coefficients, uint32_t strideBytes)
{
    ClothRec* cloth = Cloth(handle, "setConstrainCoefficients");
    if (!cloth || !coefficients || strideBytes < sizeof(KitClothConstrainCoefficients))
        return;
    // StepCloths applies the targets only if there are at least as many coefficients as targets.
    // After a tear, setting new targets alone would therefore switch the constraint off until the
    // coefficients are set again too.
    cloth->coefficients.resize(size_t(cloth->body->m_nodes.size()));
    for (size_t n = 0; n < cloth->coefficients.size(); ++n)
        memcpy(&cloth->coefficients[n], reinterpret_cast<const uint8_t*>(coefficients) + n * strideBytes, sizeof(KitClothConstrainCoefficients));
}

// ---- Stepping ----

namespace
{
void WriteReceiveBuffers(ClothRec& cloth)
{
    const btSoftBody& body = *cloth.body;
    const KitClothReceiveBuffers& out = cloth.desc.meshData;
    const bool small = (out.flags & 1) != 0;
    // The vertex count is cut to what the caller's buffer holds, and the count reported below is
    // the number after that cut.
    const size_t vertices = std::min<size_t>(size_t(body.m_nodes.size()), out.maxVertices);
    for (size_t n = 0; n < vertices; ++n)
    {
        if (out.positions)
            WriteVec3(out.positions, out.positionStrideBytes, n, body.m_nodes[int(n)].m_x);
        if (out.normals)
            WriteVec3(out.normals, out.normalStrideBytes, n, body.m_nodes[int(n)].m_n);
    }
    if (out.numVertices)
        *out.numVertices = uint32_t(vertices);
    if (out.indices)
    {
        // Whole triangles only: room for 10 indices takes 3 triangles, and 9 is reported.
        const size_t triangles = std::min<size_t>(size_t(body.m_faces.size()), out.maxIndices / 3);
        for (size_t f = 0; f < triangles; ++f)
            for (int k = 0; k < 3; ++k)
                WriteIndex(out.indices, out.indexStrideBytes, f * 3 + size_t(k), uint32_t(NodeIndex(body, body.m_faces[int(f)].m_n[k])), small);
        if (out.numIndices)
            *out.numIndices = uint32_t(triangles * 3);
    }
    if (out.parentIndices)
    {
        const size_t parents = std::min<size_t>(cloth.parents.size(), out.maxParentIndices);
        for (size_t n = 0; n < parents; ++n)
            WriteIndex(out.parentIndices, out.parentIndexStrideBytes, n, cloth.parents[n], small);
        if (out.numParentIndices)
            *out.numParentIndices = uint32_t(parents);
    }
}

// Boxes that merely touch count as overlapping, since the comparisons include equality.
bool Overlap(const btVector3& minA, const btVector3& maxA, const btVector3& minB, const btVector3& maxB)
{
    return minA.x() <= maxB.x() && minB.x() <= maxA.x() && minA.y() <= maxB.y() && minB.y() <= maxA.y() && minA.z() <= maxB.z() &&
           minB.z() <= maxA.z();
}
} // namespace

// Steps the scene's cloths one after another: wake, move pinned vertices, predict, gather
// contacts, solve, hold to targets, integrate, tear, release attachments, sleep, write out. A step
// of no length leaves the cloth alone and only writes the buffers.
void BulletKit::StepCloths(SceneRec& scene, float elapsed)
{
    // Also guards the next line, as a scene that has had no cloth has no soft body world data yet.
    if (scene.cloths.empty())
        return;
    btSoftBodyWorldInfo& info = *scene.softInfo;
    info.m_gravity = ToBt(scene.desc.gravity);
    for (KitCloth handle : scene.cloths)
    {
        ClothRec* cloth = m_Cloths.Get(handle);
        if (!cloth)
            continue;
        btSoftBody& body = *cloth->body;
        const uint32_t flags = cloth->desc.flags;
        btVector3 clothMin, clothMax;
        body.getAabb(clothMin, clothMax);
        if (elapsed > 0.0f && cloth->sleeping)
        {
            // An awake body reaching the cloth wakes it.
            for (const SceneRec::BodyEntry& entry : scene.bodies)
            {
                // Static bodies and sleeping ones do not wake a cloth, or a cloth resting on the
                // ground could not stay asleep.
                if (!entry.actor->IsMovingBody() || !entry.body->isActive())
                    continue;
                btVector3 bodyMin, bodyMax;
                entry.body->getAabb(bodyMin, bodyMax);
                if (Overlap(clothMin, clothMax, bodyMin, bodyMax))
                {
                    cloth->sleeping = false;
                    // Keeps the cloth awake for at least 0.4 s, about 24 steps of 1/60 s, before
                    // it may fall asleep again.
                    cloth->wakeCounter = 0.4f;
                    break;
                }
            }
        }
        if (elapsed > 0.0f && !cloth->sleeping && !(flags & kKitClothStatic))
        {
            // Pinned vertices sit on their bodies and move with them.
            for (const ClothRec::Attachment& a : cloth->attachments)
                if (IsPinned(a))
                    if (ActorRec* owner = m_Actors.Get(a.actor))
                    {
                        btSoftBody::Node& node = body.m_nodes[a.node];
                        // Setting both positions keeps the placement from counting as motion; the
                        // speed comes from the body instead, taken at the point where the vertex
                        // sits, so a turning body hands on its spin.
                        node.m_x = node.m_q = owner->body->getWorldTransform() * a.local;
                        node.m_v = owner->IsMovingBody() ? owner->body->getVelocityInLocalPoint(node.m_x - owner->body->getCenterOfMassPosition())
                                                         : btVector3(0, 0, 0);
                    }
            // The prediction adds the world's gravity to the cloth. Without the gravity flag that
            // is taken off beforehand: for gravity (0, -9.81, 0) and no external acceleration,
            // extra becomes (0, 9.81, 0) and the two cancel.
            btVector3 extra = ToBt(cloth->desc.externalAcceleration);
            if (!(flags & kKitClothGravity))
                extra -= info.m_gravity;
            if (!extra.isZero())
                body.addVelocity(extra * elapsed);
            // Has to run before contacts are gathered, because it moves the vertices ahead and
            // clears the contacts of the last step.
            body.predictMotion(elapsed);
            if (!(flags & kKitClothDisableCollision))
            {
                // Read again since the prediction has moved the vertices; the box from the top of
                // the loop may miss shapes the cloth has just reached.
                body.getAabb(clothMin, clothMax);
                // Proxies are kept from step to step and handed out again from the first, so the
                // pool grows only when more are needed at once than before.
                cloth->proxiesUsed = 0;
                for (KitActor actorHandle : scene.actors)
                {
                    ActorRec* actor = m_Actors.Get(actorHandle);
                    if (!actor || (actor->actorFlags & kKitActorDisableCollision))
                        continue;
                    // What the cloth hangs from holds it; contacts with it would fight the attachment.
                    if (std::any_of(cloth->attachments.begin(), cloth->attachments.end(),
                                    [&](const ClothRec::Attachment& a) { return a.actor == actorHandle; }))
                        continue;
                    for (KitShape shapeHandle : actor->shapes)
                    {
                        ShapeRec* shape = m_Shapes.Get(shapeHandle);
                        if (!shape || !shape->bt || !shape->bt->isConvex() || shape->desc.type == KitShapeType::Wheel ||
                            (shape->desc.flags & (kKitShapeTrigger | kKitShapeDisableCollision)) ||
                            !GroupsCollide(scene, shape->desc.group, cloth->desc.collisionGroup))
                            continue;
                        const btTransform pose = ShapeWorldTransform(*actor, *shape);
                        btVector3 shapeMin, shapeMax;
                        shape->bt->getAabb(pose, shapeMin, shapeMax);
                        if (!Overlap(clothMin, clothMax, shapeMin, shapeMax))
                            continue;
                        // The distance field caches by shape address: a shape not met before may
                        // sit where a released one was, whose cells must go.
                        if (shape->bt->getUserIndex() <= 0)
                        {
                            info.m_sparsesdf.RemoveReferences(shape->bt.get());
                            // Marks the shape as met. The mask clears the sign bit and the lowest
                            // bit is set, so the index is positive whatever the stamp: 4 gives 5,
                            // and 0x80000000 gives 1. Only the sign is tested, so equal indices do
                            // no harm.
                            shape->bt->setUserIndex(int(++scene.shapeStamp & 0x7FFFFFFF) | 1);
                        }
                        const btCollisionObject* object = actor->body.get();
                        // Without the two-way flag, a moving body is replaced by a plain collision
                        // object with the same shape and pose. It is no rigid body, so the solver
                        // treats it as immovable and the cloth does not push the real one.
                        if (actor->IsMovingBody() && !(flags & kKitClothCollisionTwoWay))
                        {
                            // Contacts keep a pointer to the proxy until solveConstraints has run.
                            // Because the vector holds unique_ptrs, growing it does not move the
                            // proxies already handed out.
                            if (cloth->proxiesUsed == cloth->proxies.size())
                                cloth->proxies.push_back(std::make_unique<btCollisionObject>());
                            btCollisionObject& proxy = *cloth->proxies[cloth->proxiesUsed++];
                            proxy.setCollisionShape(shape->bt.get());
                            proxy.setWorldTransform(pose);
                            object = &proxy;
                        }
                        btCollisionObjectWrapper wrapper(nullptr, shape->bt.get(), object, pose, -1, -1);
                        body.defaultCollisionHandler(&wrapper);
                    }
                }
            }
            // Resolves links, anchors and the contacts gathered above, so it must come after the
            // loop over the actors.
            body.solveConstraints();
            // Skinned vertices stay within their distance of their targets.
            if (!cloth->constrainPositions.empty() && cloth->coefficients.size() >= cloth->constrainPositions.size())
            {
                const size_t count = std::min(cloth->constrainPositions.size(), size_t(body.m_nodes.size()));
                for (size_t n = 0; n < count; ++n)
                {
                    // A negative distance leaves the vertex unconstrained; zero holds it exactly
                    // at its target.
                    const float limit = cloth->coefficients[n].maxDistance;
                    if (limit < 0.0f)
                        continue;
                    btSoftBody::Node& node = body.m_nodes[int(n)];
                    const btVector3 offset = node.m_x - cloth->constrainPositions[n];
                    const float length = float(offset.length());
                    if (length > limit)
                    {
                        // Pulls the vertex back along its offset onto the sphere around the
                        // target: an offset of length 0.4 with a limit of 0.1 is scaled by 0.25.
                        node.m_x = cloth->constrainPositions[n] + (length > 0.0f ? offset * (limit / length) : btVector3(0, 0, 0));
                        // m_q is the position before the prediction, so the speed matches the move
                        // as corrected. Otherwise the vertex would keep the speed that carried it
                        // out of range.
                        node.m_v = (node.m_x - node.m_q) / elapsed;
                    }
                }
            }
            if (flags & kKitClothSelfCollision)
                body.defaultCollisionHandler(&body);
            body.integrateMotion();
            // integrateMotion brought the normals up to date; a tear changes the faces again.
            if ((flags & kKitClothTearable) && cloth->tearableMesh && TearCloth(*cloth))
                body.updateNormals();
            // Tearable attachments let go once a link of their vertex is past the attachment tear factor.
            bool released = false;
            // Squared like the tear limit, for comparison with squared lengths.
            const float attachLimit = cloth->desc.attachmentTearFactor * cloth->desc.attachmentTearFactor;
            for (ClothRec::Attachment& a : cloth->attachments)
            {
                if (!a.tearable)
                    continue;
                // One overstretched link is enough, so the search ends with the first. The links
                // are current here even after a tear, because TearCloth rebuilds them.
                for (int l = 0; l < body.m_links.size() && !a.letGo; ++l)
                {
                    const btSoftBody::Link& link = body.m_links[l];
                    if (link.m_bbending || (link.m_n[0] != &body.m_nodes[a.node] && link.m_n[1] != &body.m_nodes[a.node]))
                        continue;
                    // Multiplying by the rest length instead of dividing by it also works for
                    // links whose rest length is zero.
                    if ((link.m_n[0]->m_x - link.m_n[1]->m_x).length2() > attachLimit * link.m_rl * link.m_rl)
                    {
                        a.letGo = true;
                        released = true;
                    }
                }
            }
            if (released)
            {
                // Masses go back while the released attachments are still in the list; after the
                // erase their vertices would no longer be known.
                for (const ClothRec::Attachment& a : cloth->attachments)
                    if (a.letGo)
                        body.m_nodes[a.node].m_im = cloth->freeInverseMass[size_t(a.node)];
                cloth->attachments.erase(std::remove_if(cloth->attachments.begin(), cloth->attachments.end(),
                                                        [](const ClothRec::Attachment& a) { return a.letGo; }),
                                         cloth->attachments.end());
                body.m_anchors.clear();
                for (int n = 0; n < body.m_nodes.size(); ++n)
                    body.m_nodes[n].m_battach = 0;
                for (const ClothRec::Attachment& a : cloth->attachments)
                    if (!IsPinned(a))
                        if (ActorRec* owner = m_Actors.Get(a.actor))
                            body.appendAnchor(a.node, owner->body.get(), a.local, false, 1.0f);
                body.updateLinkConstants();
            }
            // Sleep once the wake counter ran out and nothing moves.
            cloth->wakeCounter = std::max(0.0f, cloth->wakeCounter - elapsed);
            if (cloth->wakeCounter <= 0.0f)
            {
                // A limit of exactly 0 is kept, and then the cloth sleeps only when its vertices
                // do not move at all.
                const float limit = cloth->desc.sleepLinearVelocity < 0.0f ? kDefaultSleepVelocity : cloth->desc.sleepLinearVelocity;
                bool still = true;
                for (int n = 0; n < body.m_nodes.size() && still; ++n)
                    still = body.m_nodes[n].m_v.length2() <= limit * limit;
                // A cloth hanging from an awake moving body stays awake, as a sleeping one would
                // not follow it.
                for (const ClothRec::Attachment& a : cloth->attachments)
                    if (ActorRec* owner = m_Actors.Get(a.actor); owner && owner->IsMovingBody() && owner->body->isActive())
                        still = false;
                if (still)
                {
                    cloth->sleeping = true;
                    for (int n = 0; n < body.m_nodes.size(); ++n)
                        body.m_nodes[n].m_v.setZero();
                }
            }
        }
        // Runs for sleeping and static cloths too, so the caller's buffers are filled even if the
        // cloth has not moved.
        WriteReceiveBuffers(*cloth);
    }
    // The distance field is shared by the scene's cloths, so old cells are dropped once, after the
    // last cloth has used it.
    info.m_sparsesdf.GarbageCollect();
}

} // namespace bulletkit
