print("main.lua of the working folder is not a project file")
