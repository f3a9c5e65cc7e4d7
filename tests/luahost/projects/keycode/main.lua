local names = {}
for name in pairs(KeyCode) do
	names[#names + 1] = name
end
table.sort(names)
print(#names)
for _, name in ipairs(names) do
	print(name, KeyCode[name])
end
