#!/usr/bin/env python3
"""Writes stacker.json beside this script: a small physics game of one level. A tower of 42 bodies
(a floor of boxes, planks crossed in layers, a box glued to the top plank by a FixedJoint that
breaks, a compound body of two colliders and a roof with a convex MeshCollider) stands asleep
until it is hit: by a wrecking ball that swings on a HingeJoint with limits and a motor, or by an
explosion where the pointer clicks (a ray from the pointer, OverlapSphere and AddExplosionForce).
Pieces that land in the goal zone (a trigger) score; the ball's hits are counted from
OnCollisionEnter with their relative speed. A lantern hangs on a SpringJoint, a kinematic platform
carries two crates, a bouncy ball and two boxes on a ramp show physic materials, and a ghost ball
on a layer of its own falls through the tower. Slow motion sets Time.timeScale and
Time.fixedDeltaTime; Reset destroys the tower and builds it again. Build and play it (see
Tools/databuilder/README.md, "A game of your own"):

    python3 Tools/databuilder/examples/stacker/make_stacker.py
    mkdir -p build/StackerData/Managed && cp build/Data/Managed/IlvarEngine.dll build/StackerData/Managed/
    mcs -target:library -out:build/StackerData/Managed/Stacker.dll -r:build/StackerData/Managed/IlvarEngine.dll Tools/databuilder/examples/stacker/Scripts/*.cs
    build/Tools/databuilder/ilvar-databuilder --managed build/StackerData/Managed Tools/databuilder/examples/stacker/stacker.json build/StackerData
    build/Classes/ilvar-player --data build/StackerData --window 480x720
"""

import json
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "walker"))
import make_walker as walker  # noqa: E402  (its File helper and managers)

BUILTIN = "Library/ilvar default resources"
CUBE = {"file": BUILTIN, "local": 10202}
SPHERE = {"file": BUILTIN, "local": 10207}
ASSETS = "sharedassets0.assets"

SCRIPTS = ["StackerGame", "Piece", "WreckingBall", "GoalZone", "Platform", "Tracker", "StackerAutopilot"]
SCRIPT = {name: i + 1 for i, name in enumerate(SCRIPTS)}
MATERIALS = {"Floor": [0.4, 0.42, 0.48, 1], "Box": [0.85, 0.6, 0.3, 1], "Plank": [0.7, 0.5, 0.3, 1],
             "Glued": [0.9, 0.3, 0.25, 1], "Roof": [0.3, 0.6, 0.85, 1], "Steel": [0.25, 0.25, 0.28, 1],
             "Lantern": [1, 0.9, 0.4, 1], "Platform": [0.3, 0.7, 0.4, 1], "Ghost": [0.8, 0.85, 1, 1],
             "Goal": [0.95, 0.85, 0.2, 1], "Ice": [0.7, 0.9, 1, 1], "Rubber": [0.2, 0.2, 0.2, 1]}
MATERIAL = {name: 20 + i for i, name in enumerate(MATERIALS)}
# Physic materials (the combine modes: 0 average, 1 minimum, 2 multiply, 3 maximum).
PHYSIC = {"Bouncy": {"dynamicFriction": 0.4, "staticFriction": 0.4, "bounciness": 0.8, "frictionCombine": 0, "bounceCombine": 3},
          "Ice": {"dynamicFriction": 0, "staticFriction": 0, "bounciness": 0, "frictionCombine": 1, "bounceCombine": 0},
          "Rubber": {"dynamicFriction": 1, "staticFriction": 1, "bounciness": 0, "frictionCombine": 3, "bounceCombine": 0}}
PHYSIC_MATERIAL = {name: 40 + i for i, name in enumerate(PHYSIC)}
ROOF_MESH = 50
# The tower's prefabs, game objects of the shared assets.
PREFAB_LOCALS = {"Box": 200, "Plank": 220, "Glued": 240, "Compound": 260, "Roof": 280}
# Layers: the tower's pieces on "Tower", the ghost ball on "Ghost", which passes through them.
TOWER_LAYER, GHOST_LAYER = 9, 8


def asset(local):
    return {"file": ASSETS, "local": local}


class File(walker.File):
    """A described file (the walker example's helper) with this game's materials and scripts."""
    materials = MATERIAL
    scripts = SCRIPT

    def game_object(self, name, position, scale=(1, 1, 1), rotation=(0, 0, 0, 1), parent=None, tag=0, layer=0):
        go, transform = super().game_object(name, position, scale, rotation, parent, tag)
        if layer:
            next(o for o in self.objects if o["local"] == go)["fields"]["m_Layer"] = layer
        return go, transform

    def body(self, owner, mass, **fields):
        values = {"m_Mass": mass, "m_Drag": 0, "m_AngularDrag": 0.05, "m_UseGravity": True}
        values.update(fields)
        return self.component(owner, "Rigidbody", values)


def layer_matrix():
    """Every layer meets every other, but the ghost passes through the tower."""
    rows = [0xFFFFFFFF] * 32
    rows[GHOST_LAYER] &= ~(1 << TOWER_LAYER)
    rows[TOWER_LAYER] &= ~(1 << GHOST_LAYER)
    return rows


def scene():
    f = File("mainData")
    walker.managers(f, product="Stacker", assembly="Stacker.dll", scenes=["Yard"])
    # TagManager is written by managers() with no layers: this game names its own.
    tags = next(o for o in f.objects if o["class"] == "TagManager")
    tags["fields"] = {"User Layer 8": "Ghost", "User Layer 9": "Tower"}
    physics = next(o for o in f.objects if o["class"] == "PhysicsManager")
    physics["fields"] = {"m_LayerCollisionMatrix": layer_matrix()}
    f.add("RenderSettings", {"m_AmbientLight": [0.4, 0.4, 0.45, 1]})

    floor = f.game_object("Floor", (0, -0.5, 0), scale=(40, 1, 40))
    f.component(floor, "BoxCollider", {"m_Size": [1, 1, 1]})
    f.shape(floor, CUBE, "Floor")
    sun = f.game_object("Sun", (0, 10, 0), rotation=(0.4460149, 0.2295753, -0.1195093, 0.8567867))
    f.component(sun, "Light", {"m_Enabled": 1, "m_Type": 1, "m_Color": [1, 0.96, 0.9, 1], "m_Intensity": 0.6})

    # The goal zone: a trigger on the floor behind the tower, where the ball knocks the pieces.
    goal = f.game_object("Goal", (0, 0.5, 6), scale=(8, 1, 5))
    f.component(goal, "BoxCollider", {"m_Size": [1, 1, 1], "m_IsTrigger": True})
    mark = f.game_object("GoalMark", (0, -0.49, 0), scale=(1, 0.02, 1), parent=goal)
    f.shape(mark, CUBE, "Goal")
    goal_script = f.script(goal, "GoalZone")

    # The wrecking ball hangs 9 below its pivot on a hinge along x, its anchor at the pivot (in
    # the ball's own space); the motor draws it back, and let go it swings into the tower.
    ball = f.game_object("WreckingBall", (0, 4, -5))
    f.component(ball, "SphereCollider", {"m_Radius": 1})
    f.body(ball, 200)
    hinge = f.component(ball, "HingeJoint", {"m_Anchor": [0, 9, 0], "m_Axis": [1, 0, 0], "m_UseLimits": True,
                                             "m_Limits": {"min": -70, "max": 70, "minBounce": 0, "maxBounce": 0},
                                             "m_UseMotor": False, "m_Motor": {"targetVelocity": 0, "force": 20000, "freeSpin": False}})
    ball_shape = f.game_object("Shape", (0, 0, 0), scale=(2, 2, 2), parent=ball)
    f.shape(ball_shape, SPHERE, "Steel")
    chain = f.game_object("Chain", (0, 4.5, 0), scale=(0.1, 9, 0.1), parent=ball)
    f.shape(chain, CUBE, "Steel")
    ball_script = f.script(ball, "WreckingBall", {"hinge": hinge})

    # A lantern on a spring from a point above, at the side.
    lantern = f.game_object("Lantern", (-4.5, 5, 0), scale=(0.6, 0.8, 0.6))
    f.component(lantern, "BoxCollider", {"m_Size": [1, 1, 1]})
    f.shape(lantern, CUBE, "Lantern")
    lantern_body = f.body(lantern, 2)
    f.component(lantern, "SpringJoint", {"m_Anchor": [0, 4, 0], "m_Spring": 60, "m_Damper": 4, "m_MinDistance": 0, "m_MaxDistance": 0})

    # The kinematic platform goes to and fro along z and carries two crates.
    platform = f.game_object("Platform", (6.5, 0.25, -4), scale=(3, 0.5, 3))
    f.component(platform, "BoxCollider", {"m_Size": [1, 1, 1]})
    f.shape(platform, CUBE, "Platform")
    f.body(platform, 50, m_IsKinematic=True, m_UseGravity=False)
    platform_script = f.script(platform, "Platform", {"travel": 8, "period": 8, "pause": 2})
    crates = []
    for i, x in enumerate((5.9, 7.1)):
        crate = f.game_object("Crate%d" % i, (x, 0.9, -4), scale=(0.8, 0.8, 0.8))
        f.component(crate, "BoxCollider", {"m_Size": [1, 1, 1]})
        f.shape(crate, CUBE, "Box")
        crates.append(f.body(crate, 1))

    # Physic materials: a ball that bounces (its bounce combined by the maximum, so the floor's
    # default does not dull it), and on a ramp of 25 degrees an ice box that slides and a rubber one
    # that holds.
    bouncy = f.game_object("BouncyBall", (-6, 5, -6), scale=(1, 1, 1))
    f.component(bouncy, "SphereCollider", {"m_Radius": 0.5, "m_Material": asset(PHYSIC_MATERIAL["Bouncy"])})
    f.shape(bouncy, SPHERE, "Ghost")
    bouncy_body = f.body(bouncy, 1)
    ramp = f.game_object("Ramp", (-7, 1.5, 6), scale=(3, 0.4, 8), rotation=(0.2164396, 0, 0, 0.9762960))
    f.component(ramp, "BoxCollider", {"m_Size": [1, 1, 1]})
    f.shape(ramp, CUBE, "Floor")
    sliders = []
    for name, x in (("Ice", -7.8), ("Rubber", -6.2)):
        # On the ramp's top face, near its upper end (the ramp rises towards -z).
        box = f.game_object(name + "Box", (x, 3.33, 3.54), scale=(0.8, 0.8, 0.8), rotation=(0.2164396, 0, 0, 0.9762960))
        f.component(box, "BoxCollider", {"m_Size": [1, 1, 1], "m_Material": asset(PHYSIC_MATERIAL[name])})
        f.shape(box, CUBE, name)
        sliders.append(f.body(box, 1))

    # The ghost ball waits above the tower, asleep in the air until the game drops it.
    ghost = f.game_object("GhostBall", (0, 14, 0), scale=(1, 1, 1), layer=GHOST_LAYER)
    f.component(ghost, "SphereCollider", {"m_Radius": 0.5})
    f.shape(ghost, SPHERE, "Ghost")
    ghost_body = f.body(ghost, 1, m_IsKinematic=True)
    ghost_script = f.script(ghost, "Tracker")

    # Tagged "MainCamera" (5): Camera.main finds it.
    camera = f.game_object("Main Camera", (0, 10, -26), rotation=(0.1305262, 0, 0, 0.9914449), tag=5)
    f.component(camera, "Camera", {"m_Enabled": 1, "m_ClearFlags": 2, "m_BackGroundColor": [0.55, 0.65, 0.8, 1],
                                   "field of view": 50, "near clip plane": 0.3, "far clip plane": 150})
    prefabs = {name: asset(local) for name, local in PREFAB_LOCALS.items()}
    game = f.script(camera, "StackerGame", {"boxPrefab": prefabs["Box"], "plankPrefab": prefabs["Plank"],
                                            "gluedPrefab": prefabs["Glued"], "compoundPrefab": prefabs["Compound"],
                                            "roofPrefab": prefabs["Roof"], "ball": ball_script, "goal": goal_script,
                                            "ghost": ghost_body})
    f.script(camera, "StackerAutopilot", {"game": game, "ball": ball_script, "platform": platform_script,
                                          "crates": crates, "bouncy": bouncy_body, "iceBox": sliders[0],
                                          "rubberBox": sliders[1], "lantern": lantern_body, "ghost": ghost_script})
    return f


def roof_mesh():
    """A four-sided pyramid 1 wide and 0.8 high on its base at y = 0, wound clockwise from outside,
    with a normal for each face (a mesh without normals is drawn black by the diffuse shader)."""
    apex, corners = [0, 0.8, 0], [[-0.5, 0, -0.5], [0.5, 0, -0.5], [0.5, 0, 0.5], [-0.5, 0, 0.5]]
    vertices, normals, indices = [], [], []
    for i in range(4):
        a, b = corners[i], corners[(i + 1) % 4]
        out = [(a[0] + b[0]) / 2, 0.5 * 0.5 / 0.8, (a[2] + b[2]) / 2]  # across the face's slope
        length = math.sqrt(sum(c * c for c in out))
        n = len(vertices)
        vertices += [a, apex, b]
        normals += [[c / length for c in out]] * 3
        indices += [n, n + 1, n + 2]
    n = len(vertices)
    vertices += corners
    normals += [[0, -1, 0]] * 4
    indices += [n, n + 2, n + 1, n, n + 3, n + 2]
    return {"vertices": vertices, "normals": normals, "subMeshes": [{"indices": indices}], "readable": True}


def shared_assets():
    f = File(ASSETS)
    f.scripts_and_materials("Stacker", "Stacker.dll", MATERIALS)
    for name, fields in PHYSIC.items():
        f.add("PhysicMaterial", dict(fields, m_Name=name), local=PHYSIC_MATERIAL[name])
    f.add("Mesh", {"m_Name": "Roof"}, local=ROOF_MESH, mesh=roof_mesh())

    def prefab(name, scale, material, mass):
        f.local = PREFAB_LOCALS[name] - 1
        piece = f.game_object(name, (0, 0, 0), scale=scale, layer=TOWER_LAYER)
        f.body(piece, mass)
        f.script(piece, "Piece")
        if material:
            f.shape(piece, CUBE, material)
            f.component(piece, "BoxCollider", {"m_Size": [1, 1, 1]})
        return piece

    prefab("Box", (1, 1, 1), "Box", 2)
    prefab("Plank", (3, 0.5, 1), "Plank", 1.5)
    glued = prefab("Glued", (1, 1, 1), "Glued", 2)
    # Glue: holds the box on the plank below against its weight, not against a blow. The game
    # connects it to the plank when it builds the tower.
    f.component(glued, "FixedJoint", {"m_BreakForce": 300, "m_BreakTorque": 300})
    # A compound body: a slab and a post, colliders of child objects on the one body.
    compound = prefab("Compound", (1, 1, 1), None, 2)
    slab = f.game_object("Slab", (0, 0.1, 0), scale=(1.2, 0.2, 1.2), parent=compound, layer=TOWER_LAYER)
    f.component(slab, "BoxCollider", {"m_Size": [1, 1, 1]})
    f.shape(slab, CUBE, "Roof")
    post = f.game_object("Post", (0, 0.6, 0), scale=(0.4, 0.8, 0.4), parent=compound, layer=TOWER_LAYER)
    f.component(post, "BoxCollider", {"m_Size": [1, 1, 1]})
    f.shape(post, CUBE, "Roof")
    roof = prefab("Roof", (1.2, 1, 1.2), None, 1)
    f.component(roof, "MeshFilter", {"m_Mesh": asset(ROOF_MESH)})
    f.component(roof, "MeshRenderer", {"m_Enabled": True, "m_Materials": [asset(MATERIAL["Roof"])]})
    f.component(roof, "MeshCollider", {"m_Mesh": asset(ROOF_MESH), "m_Convex": True})
    return f


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    description = {"comment": "Written by make_stacker.py.",
                   "files": [{"path": f.path, "objects": f.objects} for f in (scene(), shared_assets())]}
    with open(os.path.join(here, "stacker.json"), "w") as out:
        json.dump(description, out, indent=1)
        out.write("\n")


if __name__ == "__main__":
    main()
