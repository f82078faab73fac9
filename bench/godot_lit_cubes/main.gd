# The same scene as the player's: a 25 x 20 grid of unit cubes two units apart, one white
# Lambert material without specular, a directional light without shadows, the camera 40 units
# above looking straight down with a 60 degree vertical field of view. Times the frames after a
# warm-up and prints the mean frame time, then quits.
extends Spatial

const COLUMNS = 25
const ROWS = 20
const WARMUP_FRAMES = 60
const TIMED_FRAMES = 300

var frames = 0
var start_usec = 0

func _ready():
	Engine.target_fps = 0
	OS.vsync_enabled = false
	var material = SpatialMaterial.new()
	material.albedo_color = Color(1, 1, 1)
	material.params_diffuse_mode = SpatialMaterial.DIFFUSE_LAMBERT
	material.params_specular_mode = SpatialMaterial.SPECULAR_DISABLED
	var mesh = CubeMesh.new()
	mesh.size = Vector3(1, 1, 1)
	mesh.material = material
	for row in range(ROWS):
		for column in range(COLUMNS):
			var cube = MeshInstance.new()
			cube.mesh = mesh
			cube.translation = Vector3((column - (COLUMNS - 1) * 0.5) * 2.0, 0.0, (row - (ROWS - 1) * 0.5) * 2.0)
			add_child(cube)
	var light = DirectionalLight.new()
	light.shadow_enabled = false
	light.rotation_degrees = Vector3(-50, 30, 0)
	add_child(light)
	var environment = Environment.new()
	environment.background_mode = Environment.BG_COLOR
	environment.background_color = Color(0.19, 0.3, 0.47)
	environment.ambient_light_color = Color(0.2, 0.2, 0.2)
	var world = WorldEnvironment.new()
	world.environment = environment
	add_child(world)
	var camera = Camera.new()
	camera.fov = 60
	camera.near = 0.3
	camera.far = 100
	camera.translation = Vector3(0, 40, 0)
	camera.rotation_degrees = Vector3(-90, 0, 0)
	add_child(camera)
	camera.current = true

func _process(_delta):
	frames += 1
	if frames == WARMUP_FRAMES:
		start_usec = OS.get_ticks_usec()
	elif frames == WARMUP_FRAMES + TIMED_FRAMES:
		var ms = (OS.get_ticks_usec() - start_usec) / 1000.0 / TIMED_FRAMES
		print("Godot frame ms: %.3f" % ms)
		get_tree().quit()
