-- Shader programs from files, their constants, and every refusal.

print("engine", Shader.getEngineVersion(), Shader.getEngineVersion == Shader.getEngineVersion)
print("constant types", Shader.CINT, Shader.CFLOAT, Shader.CFLOAT4, Shader.CMATRIX, Shader.CTEXTURE)
print("data types", Shader.DBYTE, Shader.DUBYTE, Shader.DSHORT, Shader.DUSHORT, Shader.DINT, Shader.DFLOAT)
print("system", Shader.SYS_NONE, Shader.SYS_WVP, Shader.SYS_COLOR, Shader.SYS_WIT, Shader.SYS_WORLD,
	Shader.SYS_TEXTUREINFO, Shader.SYS_PARTICLESIZE)
print("flags", Shader.FLAG_NONE, Shader.FLAG_NO_DEFAULT_HEADER)

local uniforms = {
	{ name = "vMatrix", type = Shader.CMATRIX, sys = Shader.SYS_WVP, vertex = true },
	{ name = "fTint", type = Shader.CFLOAT4 },
	{ name = "fScale", type = Shader.CFLOAT, mult = 2 },
	{ name = "fMix", type = Shader.CMATRIX },
	{ name = "fTexture", type = Shader.CTEXTURE },
}
local attributes = {
	{ name = "vVertex", type = Shader.DFLOAT, mult = 2, slot = 0 },
	{ name = "vColor", type = Shader.DUBYTE, mult = 4, slot = 1 },
	{ name = "vTexCoord", type = Shader.DFLOAT, mult = 2, slot = 2, offset = 0 },
}
local s = Shader.new("tint_v", "tint_f", Shader.FLAG_NONE, uniforms, attributes)
print("valid", (s:isValid()), type(select(2, s:isValid())))

local function try(label, ...)
	local ok, err = pcall(...)
	print(label, ok, err)
end

-- By name and by 0-based index; values in a table or as arguments.
try("by name", s.setConstant, s, "fTint", Shader.CFLOAT4, 1, { 0, 1, 0, 1 })
try("by index", s.setConstant, s, 1, Shader.CFLOAT4, 1, 0, 1, 0, 1)
try("index 1.9", s.setConstant, s, 1.9, Shader.CFLOAT4, 1, 0, 1, 0, 1)
try("array", s.setConstant, s, "fScale", Shader.CFLOAT, 2, 1, 1)
try("matrix", s.setConstant, s, "fMix", Shader.CMATRIX, 1, { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 })
try("texture type does nothing", s.setConstant, s, "fTexture", Shader.CTEXTURE, 1)
try("count 0 does nothing", s.setConstant, s, "fTint", Shader.CFLOAT4, 0)
try("count -3 does nothing", s.setConstant, s, "fTint", Shader.CFLOAT4, -3)
try("count above the declared", s.setConstant, s, "fTint", Shader.CFLOAT4, 1e9, 1, 1, 1, 1)

try("unknown name", s.setConstant, s, "fNothing", Shader.CFLOAT, 1, 1)
try("index past the end", s.setConstant, s, 5, Shader.CFLOAT, 1, 1)
try("index -1", s.setConstant, s, -1, Shader.CFLOAT, 1, 1)
try("index nan", s.setConstant, s, 0 / 0, Shader.CFLOAT, 1, 1)
try("15 of 16", s.setConstant, s, "fMix", Shader.CMATRIX, 1, { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0 })
try("3 of 4", s.setConstant, s, "fTint", Shader.CFLOAT4, 1, 1, 2, 3)
try("not a number", s.setConstant, s, "fTint", Shader.CFLOAT4, 1, { 1, "x", 3, 4 })
try("no type", s.setConstant, s, "fTint")
try("constant a table", s.setConstant, s, {}, 1, 1, 1)
try("not a shader", s.setConstant, {}, "fTint", 1, 1, 1)
local ok, err = pcall(function()
	s:setConstant("fNothing", Shader.CFLOAT, 1, 1)
end)
print("no position", err)

-- Build failures: the log alone is the message, and no Shader is made.
local function firstLine(text)
	return (text:gsub("\n.*", ""))
end
local ok1, err1 = pcall(Shader.new, "broken_v", "tint_f", 0, uniforms, attributes)
print("broken", ok1, firstLine(err1))
local ok2, err2 = pcall(Shader.new, "missing_v", "tint_f", 0, uniforms, attributes)
print("missing", ok2, err2)
local ok3, err3 = pcall(Shader.new, "highp_v", "tint_f", Shader.FLAG_NO_DEFAULT_HEADER, {}, {})
print("no header", ok3, firstLine(err3))
local own = Shader.new("own_v", "own_f", Shader.FLAG_NO_DEFAULT_HEADER,
	{ { name = "vMatrix", type = Shader.CMATRIX, sys = Shader.SYS_WVP, vertex = true },
	  { name = "fChoice", type = Shader.CINT } },
	{ { name = "vVertex", type = Shader.DFLOAT, mult = 2 } })
print("own header", (own:isValid()))
try("int", own.setConstant, own, "fChoice", Shader.CINT, 1, 1)
try("int from a float", own.setConstant, own, "fChoice", Shader.CINT, 1, 1.75)

-- Argument and field errors.
try("vertex name", Shader.new, nil, "tint_f", 0, {}, {})
try("flags", Shader.new, "tint_v", "tint_f", "x", {}, {})
try("uniforms", Shader.new, "tint_v", "tint_f", 0, nil, {})
try("attributes", Shader.new, "tint_v", "tint_f", 0, {}, 7)
try("uniform entry", Shader.new, "tint_v", "tint_f", 0, { 5 }, {})
try("uniform name", Shader.new, "tint_v", "tint_f", 0, { { type = 1 } }, {})
try("uniform type", Shader.new, "tint_v", "tint_f", 0, { { name = "a" } }, {})
try("attribute mult", Shader.new, "tint_v", "tint_f", 0, {}, { { name = "vVertex", type = 5 } })
try("isValid on a table", Shader.isValid, {})

-- Shader texts written by the project into the documents drive.
local function writeFile(name, text)
	local f = assert(io.open(name, "w"))
	f:write(text)
	f:close()
end
writeFile("|D|made_v.glsl", "attribute highp vec2 vVertex;\nuniform highp mat4 vMatrix;\n"
	.. "void main() { gl_Position = vMatrix * vec4(vVertex, 0.0, 1.0); }\n")
writeFile("|D|made_f.glsl", "uniform lowp vec4 fColor;\nvoid main() { gl_FragColor = fColor; }\n")
local made = Shader.new("|D|made_v", "|D|made_f", Shader.FLAG_NONE,
	{ { name = "vMatrix", type = Shader.CMATRIX, sys = Shader.SYS_WVP, vertex = true },
	  { name = "fColor", type = Shader.CFLOAT4, sys = Shader.SYS_COLOR } },
	{ { name = "vVertex", type = Shader.DFLOAT, mult = 2 } })
print("from the documents drive", (made:isValid()))
writeFile("|D|bad_f.glsl", "void main() { gl_FragColor = 1; }\n")
local okBad, errBad = pcall(Shader.new, "|D|made_v", "|D|bad_f", 0, {}, {})
print("bad fragment", okBad, firstLine(errBad))
