print("main.lua is not listed and never runs")
